// CP1252 to UTF-8, and access-key markers.
#include "ui_text.h"

#include <cstdint>

namespace platform {

namespace {

// clang-format off
// The code points of bytes 0x80..0x9F; 0 where the code page has none.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};
// clang-format on

void AppendUtf8(uint32_t cp, std::string* out) {
  // Takes code points up to 0xFFFF only, which is all Utf8FromCp1252 passes; for example, 0xE9
  // gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string Utf8FromCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    uint32_t cp = b;
    // Only bytes 0x80..0x9F go through the table, and a zero entry becomes U+FFFD; every other
    // byte is already its own code point.
    if (b >= 0x80 && b < 0xA0) cp = kHighControls[b - 0x80] ? kHighControls[b - 0x80] : 0xFFFD;
    AppendUtf8(cp, &out);
  }
  return out;
}

std::string Cp1252FromUtf8(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes; 0x80..0xC1 and 0xF5..0xFF give 0, so
    // they are copied raw.
    int extra = b >= 0xF5 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
    uint32_t cp = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : b & 0x1F;
    // Holds only when all continuation bytes fit before the end; the loop stops at the first byte
    // that is not 10xxxxxx.
    bool whole = extra > 0 && i + extra < text.size();
    for (int k = 1; whole && k <= extra; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      whole = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // ASCII and every malformed or cut-off sequence move on one byte, so the byte after a bad lead
    // is examined afresh.
    if (b < 0x80 || !whole) {
      out.push_back(char(b));
      ++i;
      continue;
    }
    i += extra + 1;
    char mapped = '?';
    // Code points outside 0xA0..0xFF that match no table entry stay '?'; one found at table index
    // k becomes byte 0x80 + k.
    if (cp >= 0xA0 && cp <= 0xFF) mapped = char(cp);
    for (int k = 0; k < 32; ++k) {
      if (kHighControls[k] != 0 && kHighControls[k] == cp) mapped = char(0x80 + k);
    }
    out.push_back(mapped);
  }
  return out;
}

std::string WithoutAccessKeys(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // A lone '&' at the end is dropped; for "a&&b" the first '&' is skipped and the second kept,
      // giving "a&b".
      if (i + 1 == text.size()) break;
      ++i;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace platform
