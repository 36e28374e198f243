// The built-in English word functions and the CP1252 folding to ASCII.
#include <array>
#include <cstring>

#include "ctype8_state.h"
#include "trvcmn/ctype8.h"

namespace {

// Word bytes: the letters and digits of the built-in class table. Kept
// apart from the active class table, so a language library's table does not
// change what the built-in word functions call a word.
const std::array<bool, 256>& WordBytes() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    const unsigned char* classes = trvcmn::BuiltinClassTable();
    for (int b = 0; b < 256; ++b) t[b] = (classes[b] & CT8_ALNUM) != 0;
    return t;
  }();
  return table;
}

const unsigned char* FirstWordByte(const unsigned char* text, int length) {
  const auto& words = WordBytes();
  for (int i = 0; i < length; ++i)
    if (words[text[i]]) return text + i;
  return nullptr;
}

// The ASCII spelling of the CP1252 letters that have one; null for bytes
// that are copied unchanged.
const char* Folded(unsigned char b) {
  switch (b) {
    case 0x8A: return "S";
    case 0x8C: return "OE";
    case 0x9A: return "s";
    case 0x9C: return "oe";
    case 0x9F: case 0xDD: return "Y";
    case 0xC6: return "AE";
    case 0xC7: return "C";
    case 0xD0: return "D";
    case 0xD1: return "N";
    case 0xD8: return "O";
    case 0xDE: return "TH";
    case 0xDF: return "ss";
    case 0xE6: return "ae";
    case 0xE7: return "c";
    case 0xF0: return "d";
    case 0xF1: return "n";
    case 0xF8: return "o";
    case 0xFD: case 0xFF: return "y";
    case 0xFE: return "th";
    default: break;
  }
  if (b >= 0xC0 && b <= 0xC5) return "A";
  if (b >= 0xC8 && b <= 0xCB) return "E";
  if (b >= 0xCC && b <= 0xCF) return "I";
  if (b >= 0xD2 && b <= 0xD6) return "O";
  if (b >= 0xD9 && b <= 0xDC) return "U";
  if (b >= 0xE0 && b <= 0xE5) return "a";
  if (b >= 0xE8 && b <= 0xEB) return "e";
  if (b >= 0xEC && b <= 0xEF) return "i";
  if (b >= 0xF2 && b <= 0xF6) return "o";
  if (b >= 0xF9 && b <= 0xFC) return "u";
  return nullptr;
}

}  // namespace

int cp1252_string_to_ascii(const char* text, char* out, unsigned int outSize) {
  // The last position is kept for the zero byte; a two-letter spelling may
  // take it, and the next check then fails.
  if (outSize == 0) return -1;
  char* pos = out;
  char* const limit = out + outSize - 1;
  int result = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (pos >= limit) return -1;
    const char* folded = Folded(static_cast<unsigned char>(*p));
    if (folded) {
      for (; *folded; ++folded) *pos++ = *folded;
      result = 1;
    } else {
      *pos++ = *p;
    }
  }
  if (pos >= limit) return -1;
  *pos = '\0';
  return result;
}

char SpaceCharENU() { return ' '; }

int NextWordENU(const unsigned char* text, int length, const unsigned char** wordStart,
                int* wordLength) {
  const unsigned char* start = FirstWordByte(text, length);
  if (!start) return 0;
  const auto& words = WordBytes();
  const unsigned char* end = text + length;
  const unsigned char* p = start + 1;
  while (p < end && words[*p]) ++p;
  *wordStart = start;
  *wordLength = static_cast<int>(p - start);
  return p < end ? 1 : 0;
}

int RemoveWhiteSpaceENU(const unsigned char* text, int length,
                        const unsigned char** firstWordByte) {
  const unsigned char* first = FirstWordByte(text, length);
  if (!first) return 0;
  *firstWordByte = first;
  return 1;
}

int IsAttrCharENU(int c) {
  if (WordBytes()[static_cast<unsigned char>(c)]) return 1;
  // The single-byte printable test: bytes 0x80-0xFF arrive as negative
  // signed characters and are not printable; ASCII 0x20-0x7E is.
  const signed char sc = static_cast<signed char>(c);
  return sc >= 0x20 && sc <= 0x7E ? 1 : 0;
}
