// The built-in CP1252 character tables and the process's active vectors.
#include "trvcmn/ctype8.h"

#include <array>

#include "ctype8_state.h"

namespace {

// Tables of 384 entries for the values -128..255; entry v is at v + 128.
constexpr int kTableSize = 384;
// Exported pointers aim at entry kOrigin, so callers can index with a signed char or with -1
// directly; for example, byte 0xE9 read as signed char -23 lands on entry 105, which holds the
// same value as entry 361 (128 + 233).
constexpr int kOrigin = 128;
using Table = std::array<unsigned char, kTableSize>;

// Ranges are tested in ascending order, so each test needs only an upper bound; for example, 0x45
// passes 0x40 and stops at 0x46, giving upper and hex.
constexpr unsigned char ClassOf(int b) {
  if (b <= 0x08) return CT8_CONTROL;
  if (b <= 0x0D) return CT8_CONTROL | CT8_SPACE;
  if (b <= 0x1F) return CT8_CONTROL;
  if (b == 0x20) return CT8_SPACE | CT8_BLANK;
  if (b <= 0x2F) return CT8_PUNCT;
  if (b <= 0x39) return CT8_DIGIT | CT8_HEX;
  if (b <= 0x40) return CT8_PUNCT;
  if (b <= 0x46) return CT8_UPPER | CT8_HEX;
  if (b <= 0x5A) return CT8_UPPER;
  if (b <= 0x60) return CT8_PUNCT;
  if (b <= 0x66) return CT8_LOWER | CT8_HEX;
  if (b <= 0x7A) return CT8_LOWER;
  if (b <= 0x7E) return CT8_PUNCT;
  if (b <= 0x81) return CT8_CONTROL;
  if (b <= 0x89) return CT8_PUNCT;
  if (b == 0x8A || b == 0x8C) return CT8_UPPER;
  if (b == 0x8B) return CT8_PUNCT;
  if (b <= 0x90) return CT8_CONTROL;  // 8D-90
  if (b <= 0x99) return CT8_PUNCT;
  if (b == 0x9A || b == 0x9C) return CT8_LOWER;
  if (b == 0x9B) return CT8_PUNCT;
  if (b <= 0x9E) return CT8_CONTROL;  // 9D-9E
  if (b == 0x9F) return CT8_UPPER;
  // No-break space counts as a control character, not as white space.
  if (b == 0xA0) return CT8_CONTROL;
  if (b <= 0xBF) return CT8_PUNCT;
  if (b == 0xD7) return CT8_PUNCT;
  if (b <= 0xDE) return CT8_UPPER;
  if (b == 0xF7) return CT8_PUNCT;
  return CT8_LOWER;  // DF-F6, F8-FF
}

// Bytes outside these ranges map to themselves, as 0xDF and 0xF7 do; 0xFF is the only one that
// moves to 0x9F, outside the 0x20 shift.
constexpr int UpperOf(int b) {
  if (b >= 0x61 && b <= 0x7A) return b - 0x20;
  if (b == 0x9A || b == 0x9C) return b - 0x10;
  if ((b >= 0xE0 && b <= 0xF6) || (b >= 0xF8 && b <= 0xFE)) return b - 0x20;
  if (b == 0xFF) return 0x9F;
  return b;
}

// Inverts UpperOf on each pair; 0xD7 lies between the ranges and stays unchanged.
constexpr int LowerOf(int b) {
  if (b >= 0x41 && b <= 0x5A) return b + 0x20;
  if (b == 0x8A || b == 0x8C) return b + 0x10;
  if (b == 0x9F) return 0xFF;
  if ((b >= 0xC0 && b <= 0xD6) || (b >= 0xD8 && b <= 0xDE)) return b + 0x20;
  return b;
}

// Fills the entries 0..255 from f and mirrors 128..254 into -128..-2; entry
// -1 is eof.
template <typename F>
constexpr Table MakeTable(F f, unsigned char eof) {
  Table t{};
  for (int b = 0; b < 256; ++b) t[kOrigin + b] = static_cast<unsigned char>(f(b));
  // Copies run from v = -128 (entry of byte 128) to v = -2 (entry of byte 254), leaving entry -1
  // for the eof value.
  for (int v = -128; v <= -2; ++v) t[kOrigin + v] = t[kOrigin + v + 256];
  t[kOrigin - 1] = eof;
  return t;
}

// The eof entry of the case tables is the mapping of 0xFF, so a signed 0xFF converts like unsigned
// 0xFF; the class table gives it no bits.
constexpr Table kUpper = MakeTable(UpperOf, static_cast<unsigned char>(UpperOf(0xFF)));
constexpr Table kLower = MakeTable(LowerOf, static_cast<unsigned char>(LowerOf(0xFF)));
constexpr Table kClass = MakeTable(ClassOf, 0);

// Built-in tables are static data: ready before any constructor runs.
constexpr CTYPE8_VECTORS kBuiltinCtype = {&kUpper[kOrigin], &kLower[kOrigin], &kClass[kOrigin],
                                          cp1252_string_to_ascii};
constexpr WORDENUM_VECTORS kBuiltinWords = {SpaceCharENU, NextWordENU, RemoveWhiteSpaceENU,
                                            IsAttrCharENU};

// Active vectors; written only while trvcmn starts.
CTYPE8_VECTORS g_ctype = kBuiltinCtype;
WORDENUM_VECTORS g_words = kBuiltinWords;

}  // namespace

namespace trvcmn {

// Returns the built-in table even after a language library installs its own.
const unsigned char* BuiltinClassTable() { return &kClass[kOrigin]; }

void InstallBuiltinVectors() {
  g_ctype = kBuiltinCtype;
  g_words = kBuiltinWords;
}

// Only the pointers are copied, so the language library's tables and functions must stay valid
// while active.
void InstallLanguageVectors(const LANG_VECTORS& vectors) {
  g_ctype = vectors.ctype;
  g_words = vectors.words;
}

}  // namespace trvcmn

int GetCtype8Pointers(CTYPE8_VECTORS* out) {
  // Returns 0 without writing *out when any pointer is null.
  if (!g_ctype.upperTable || !g_ctype.lowerTable || !g_ctype.classTable || !g_ctype.stringToAscii)
    return 0;
  *out = g_ctype;
  return 1;
}

int GetWordEnumPointers(WORDENUM_VECTORS* out) {
  if (!g_words.spaceChar || !g_words.nextWord || !g_words.removeWhiteSpace ||
      !g_words.isAttrChar)
    return 0;
  *out = g_words;
  return 1;
}

// Unchecked, unlike GetCtype8Pointers.
const unsigned char* GetActiveClassTable() { return g_ctype.classTable; }
