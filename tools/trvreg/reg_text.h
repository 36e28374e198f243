// Text forms of registry things for trvreg: key paths with their hive,
// numbers, hex bytes, and names or texts made printable.
#ifndef TREVALO_TOOLS_TRVREG_REG_TEXT_H_
#define TREVALO_TOOLS_TRVREG_REG_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/status.h"

namespace trvreg {

using Bytes = std::vector<uint8_t>;

// "HKEY_CURRENT_USER\SOFTWARE\x" (or HKCU, HKLM, HKCR; hive names in any
// case) split into its hive and the path below it.
struct KeyPath {
  platform::HKEY hive = nullptr;
  std::string hive_name;  // the full name, e.g. "HKEY_CURRENT_USER"
  std::string subkey;     // empty for the hive itself

  std::string Full() const { return subkey.empty() ? hive_name : hive_name + "\\" + subkey; }
};
platform::Result<KeyPath> ParseKeyPath(std::string_view text);

// A 32-bit number, decimal or 0x-prefixed hex, fully used and in range,
// as the 4 little-endian bytes of a REG_DWORD.
platform::Result<Bytes> ParseDword(std::string_view text);

// Pairs of hex digits, any case ("" is no bytes).
platform::Result<Bytes> ParseHex(std::string_view text);
std::string FormatHex(const uint8_t* data, size_t size);

// Bytes that could be misread in a line of text ("%", the double quote,
// control characters, DEL and bytes from 0x80) written as %HH, so that any
// name or text survives a round trip through a line of ASCII.
std::string Escape(std::string_view raw);
// The inverse of Escape; a "%" not followed by two hex digits is an error.
platform::Result<std::string> Unescape(std::string_view text);

// "REG_SZ", "REG_DWORD", "REG_BINARY", "REG_NONE" or "type N".
std::string TypeName(uint32_t type);

// "what: why" for a failed registry call with a system error code.
platform::Status RegError(uint32_t code, const std::string& what);

}  // namespace trvreg

#endif  // TREVALO_TOOLS_TRVREG_REG_TEXT_H_
