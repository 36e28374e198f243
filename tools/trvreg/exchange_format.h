// The text format of trvreg export and import.
//
//   # a comment                  ignored, as are blank lines
//   [HKEY_CURRENT_USER\Key]      a key; the value lines after it belong to it
//   "Name" = sz "text"           REG_SZ, stored with its terminating zero
//   "Name" = dword 42            REG_DWORD, decimal or 0x hex
//   "Name" = binary 01ff         REG_BINARY, hex bytes
//   "Name" = hex(7) 610000       any other type, or bytes the forms above
//                                cannot hold (a REG_SZ without its zero)
//
// In names, texts and key paths %HH stands for one byte; it is used for "%",
// the double quote, control characters and bytes from 0x80, so every name and
// value survives a round trip exactly. "" is the key's unnamed value.
#ifndef TREVALO_TOOLS_TRVREG_EXCHANGE_FORMAT_H_
#define TREVALO_TOOLS_TRVREG_EXCHANGE_FORMAT_H_

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "reg_text.h"

namespace trvreg {

struct ValueEntry {
  std::string name;
  uint32_t type = 0;
  Bytes data;
};

struct KeyEntry {
  KeyPath path;
  std::vector<ValueEntry> values;
};

// The lines of one key: its header line and one line per value.
void WriteKeyEntry(std::ostream& out, const KeyEntry& key);

// Reads a whole file. The first fault found is the error, with its line
// number; nothing is returned then.
platform::Result<std::vector<KeyEntry>> ParseExchange(std::istream& in);

}  // namespace trvreg

#endif  // TREVALO_TOOLS_TRVREG_EXCHANGE_FORMAT_H_
