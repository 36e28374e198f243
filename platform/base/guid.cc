// GUID text form and byte layout.
#include "platform/guid.h"

#include <cstdio>

namespace platform {

std::string GuidToString(const GUID& g) {
  // 38 characters plus the terminator. For example: {0A1B2C3D-0001-0002-0304-05060708090A}.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::optional<GUID> GuidFromString(std::string_view text) {
  // Braces are removed only when both are present and the length is 38. A string with a single
  // brace fails the length check.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  uint8_t nibbles[32];
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // In the 36-character form, dashes must sit at offsets 8, 13, 18 and 23, which leaves exactly
    // 32 hex digits.
    bool dash_here = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_here) {
      if (c != '-') return std::nullopt;
      continue;
    }
    if (c >= '0' && c <= '9') nibbles[n++] = static_cast<uint8_t>(c - '0');
    else if (c >= 'a' && c <= 'f') nibbles[n++] = static_cast<uint8_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') nibbles[n++] = static_cast<uint8_t>(c - 'A' + 10);
    else return std::nullopt;
  }
  auto field = [&](size_t from, size_t count) {
    uint32_t v = 0;
    // Nibbles are folded most significant first, so "0A1B" gives 0x0A1B.
    for (size_t i = from; i < from + count; ++i) v = (v << 4) | nibbles[i];
    return v;
  };
  GUID g{};
  g.Data1 = field(0, 8);
  g.Data2 = static_cast<uint16_t>(field(8, 4));
  g.Data3 = static_cast<uint16_t>(field(12, 4));
  for (size_t i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(field(16 + 2 * i, 2));
  return g;
}

std::array<uint8_t, 16> GuidToBytes(const GUID& g) {
  std::array<uint8_t, 16> b{};
  // Data1, Data2 and Data3 are stored least significant byte first: 0x01020304 becomes 04 03 02
  // 01. Data4 is copied as is.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<uint8_t>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<uint8_t>(g.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  return b;
}

GUID GuidFromBytes(const std::array<uint8_t, 16>& b) {
  GUID g{};
  // Walking from byte 3 down to byte 0 undoes that order and rebuilds 0x01020304 from 04 03 02 01.
  for (int i = 3; i >= 0; --i) g.Data1 = (g.Data1 << 8) | b[i];
  g.Data2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

}  // namespace platform
