// Text forms of registry key paths, numbers and bytes.
#include "reg_text.h"

#include <charconv>
#include <cstring>

#include "platform/error_codes.h"
#include "platform/system_messages.h"

namespace trvreg {

using platform::Result;
using platform::Status;

namespace {

// Folds only ASCII a to z, so any other bytes must match exactly. Used for hive names.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// -1 marks a character that is not a hex digit; callers test for a negative result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lowercase, so FormatHex and Escape always write lowercase digits. The parsers accept either
// case.
constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

// The hive is the text before the first backslash, or all of it if there is none. The rest is kept
// unchanged and is not checked here. The result always carries the full hive name: "hkcu\Soft"
// gives HKEY_CURRENT_USER and "Soft", and "HKCU" or "HKCU\" gives an empty subkey.
Result<KeyPath> ParseKeyPath(std::string_view text) {
  struct Hive {
    std::string_view name, abbreviation;
    platform::HKEY (*handle)();
  };
  static constexpr Hive kHives[] = {
      {"HKEY_CURRENT_USER", "HKCU", platform::HiveCurrentUser},
      {"HKEY_LOCAL_MACHINE", "HKLM", platform::HiveLocalMachine},
      {"HKEY_CLASSES_ROOT", "HKCR", platform::HiveClassesRoot},
  };
  size_t end = text.find('\\');
  std::string_view hive = text.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? "" : text.substr(end + 1);
  for (const Hive& h : kHives) {
    if (EqualIgnoringCase(hive, h.name) || EqualIgnoringCase(hive, h.abbreviation)) {
      return KeyPath{h.handle(), std::string(h.name), std::string(rest)};
    }
  }
  return Status::Error(platform::ERROR_BAD_PATHNAME,
                       "unknown hive \"" + Escape(hive) +
                           "\" (use HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT "
                           "or HKCU, HKLM, HKCR)");
}

Result<Bytes> ParseDword(std::string_view text) {
  std::string_view digits = text;
  int base = 10;
  // from_chars takes no prefix, so "0x" is removed here. "0x" alone leaves no digits and is not a
  // number.
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Checked before the general test, so "4294967296" reports the range rather than "not a number".
  // A sign, a space or trailing characters fail below, because from_chars into an unsigned type
  // accepts no minus and end must reach the last digit.
  if (error == std::errc::result_out_of_range) {
    return Status::Error(platform::ERROR_INVALID_DATA,
                         "number out of range (0 to 4294967295): " + Escape(text));
  }
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return Status::Error(platform::ERROR_INVALID_DATA, "not a number: \"" + Escape(text) + "\"");
  }
  // Little-endian: 0x12345678 gives the bytes 78 56 34 12.
  return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
               static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

Result<Bytes> ParseHex(std::string_view text) {
  // The length is checked before the digits, so "abc" reports an odd count. Separators are not
  // allowed; "01ff" gives the bytes 01 and ff.
  if (text.size() % 2 != 0) {
    return Status::Error(platform::ERROR_INVALID_DATA,
                         "odd number of hex digits: \"" + Escape(text) + "\"");
  }
  Bytes bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) {
      return Status::Error(platform::ERROR_INVALID_DATA,
                           "not a hex byte: \"" + Escape(text.substr(i, 2)) + "\"");
    }
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

// Two lowercase digits per byte with no separators, the form ParseHex reads back.
std::string FormatHex(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kHexDigits[data[i] >> 4];
    text += kHexDigits[data[i] & 15];
  }
  return text;
}

std::string Escape(std::string_view raw) {
  std::string text;
  for (char c : raw) {
    auto byte = static_cast<unsigned char>(c);
    // Backslashes and brackets pass unescaped, so key paths keep their separators readable. For
    // example, a"b becomes a%22b and a tab becomes %09.
    if (byte < 0x20 || byte >= 0x7f || c == '%' || c == '"') {
      text += '%';
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 15];
    } else {
      text += c;
    }
  }
  return text;
}

Result<std::string> Unescape(std::string_view text) {
  std::string raw;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      raw += text[i];
      continue;
    }
    // Both digit positions are bounds-checked, so "%4" at the end of the text is an error rather
    // than a read past it. Any byte can result, including a zero.
    int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      return Status::Error(platform::ERROR_INVALID_DATA,
                           "\"%\" must be followed by two hex digits: \"" +
                               Escape(text.substr(i, 3)) + "\"");
    }
    raw += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return raw;
}

std::string TypeName(uint32_t type) {
  switch (type) {
    case platform::REG_NONE: return "REG_NONE";
    case platform::REG_SZ: return "REG_SZ";
    case platform::REG_BINARY: return "REG_BINARY";
    case platform::REG_DWORD: return "REG_DWORD";
    // Types without a name here print as their number.
    default: return "type " + std::to_string(type);
  }
}

Status RegError(uint32_t code, const std::string& what) {
  const char* text = platform::SystemMessageText(code);
  std::string why = text == nullptr ? "" : text;
  // The system text loses its trailing newlines and periods so it reads well after "what: ". When
  // no text is known, the code number is shown instead. The status keeps the original code.
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.')) {
    why.pop_back();
  }
  if (why.empty()) why = "system error " + std::to_string(code);
  return Status::Error(code, what + ": " + why);
}

}  // namespace trvreg
