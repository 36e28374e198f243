// The built-in CP1252 vectors, the ASCII folding and the word functions.
#include "trvcmn/ctype8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fills a vector set from GetCtype8Pointers, which must report 1, and returns a copy for each
// test.
CTYPE8_VECTORS Active() {
  CTYPE8_VECTORS v{};
  EXPECT_EQ(GetCtype8Pointers(&v), 1);
  return v;
}

// The ranges cover every byte from 0x00 to 0xFF without gaps, so each entry of the class table is
// checked. GetActiveClassTable must return the same pointer as the vector set.
TEST(Ctype8Test, ClassTableByRange) {
  struct Case {
    int first, last;
    unsigned char bits;
  };
  constexpr Case kCases[] = {
      {0x00, 0x08, 0x10}, {0x09, 0x0D, 0x18}, {0x0E, 0x1F, 0x10}, {0x20, 0x20, 0x88},
      {0x21, 0x2F, 0x40}, {0x30, 0x39, 0x24}, {0x3A, 0x40, 0x40}, {0x41, 0x46, 0x22},
      {0x47, 0x5A, 0x02}, {0x5B, 0x60, 0x40}, {0x61, 0x66, 0x21}, {0x67, 0x7A, 0x01},
      {0x7B, 0x7E, 0x40}, {0x7F, 0x81, 0x10}, {0x82, 0x89, 0x40}, {0x8A, 0x8A, 0x02},
      {0x8B, 0x8B, 0x40}, {0x8C, 0x8C, 0x02}, {0x8D, 0x90, 0x10}, {0x91, 0x99, 0x40},
      {0x9A, 0x9A, 0x01}, {0x9B, 0x9B, 0x40}, {0x9C, 0x9C, 0x01}, {0x9D, 0x9E, 0x10},
      {0x9F, 0x9F, 0x02}, {0xA0, 0xA0, 0x10}, {0xA1, 0xBF, 0x40}, {0xC0, 0xD6, 0x02},
      {0xD7, 0xD7, 0x40}, {0xD8, 0xDE, 0x02}, {0xDF, 0xF6, 0x01}, {0xF7, 0xF7, 0x40},
      {0xF8, 0xFF, 0x01},
  };
  const unsigned char* classes = Active().classTable;
  for (const Case& c : kCases) {
    for (int b = c.first; b <= c.last; ++b) {
      SCOPED_TRACE(b);
      EXPECT_EQ(classes[b], c.bits);
    }
  }
  EXPECT_EQ(GetActiveClassTable(), classes);
}

// Bytes 128 to 254, reached with a negative index either as b - 256 or as signed char, must give
// the same entry as the unsigned index. Index -1 is checked on its own: it matches 255 in the case
// tables but is 0 in the class table.
TEST(Ctype8Test, TablesIndexableAsSignedCharAndEof) {
  const CTYPE8_VECTORS v = Active();
  for (const unsigned char* table : {v.upperTable, v.lowerTable, v.classTable}) {
    for (int b = 128; b <= 254; ++b) {
      SCOPED_TRACE(b);
      EXPECT_EQ(table[b - 256], table[b]);
      EXPECT_EQ(table[static_cast<signed char>(b)], table[b]);
    }
  }
  EXPECT_EQ(v.upperTable[-1], v.upperTable[255]);
  EXPECT_EQ(v.lowerTable[-1], v.lowerTable[255]);
  EXPECT_EQ(v.classTable[-1], 0);
  EXPECT_EQ(v.stringToAscii, &cp1252_string_to_ascii);
}

// Letter pairs map both ways, e.g. 0x9A and 0x8A. Bytes such as 0xDF, 0xF7, 0xD7, 0x8E and 0x9E
// have no partner and map to themselves in both tables.
TEST(Ctype8Test, CaseTables) {
  struct Case {
    unsigned char byte, upper, lower;
  };
  constexpr Case kCases[] = {
      {'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'A', 'A', 'a'}, {'5', '5', '5'},
      {0x9A, 0x8A, 0x9A}, {0x8A, 0x8A, 0x9A}, {0x9C, 0x8C, 0x9C}, {0x8C, 0x8C, 0x9C},
      {0xFF, 0x9F, 0xFF}, {0x9F, 0x9F, 0xFF}, {0xE0, 0xC0, 0xE0}, {0xF6, 0xD6, 0xF6},
      {0xC0, 0xC0, 0xE0}, {0xDE, 0xDE, 0xFE}, {0xFE, 0xDE, 0xFE}, {0xDF, 0xDF, 0xDF},
      {0xF7, 0xF7, 0xF7}, {0xD7, 0xD7, 0xD7}, {0x8E, 0x8E, 0x8E}, {0x9E, 0x9E, 0x9E},
  };
  const CTYPE8_VECTORS v = Active();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(v.upperTable[c.byte], c.upper);
    EXPECT_EQ(v.lowerTable[c.byte], c.lower);
  }
}

// The result is 0 when every byte is copied unchanged, 1 when any byte was folded, and -1 when the
// output does not fit. The table shows the space needed: "abc" fails with 4 and succeeds with 5,
// and "" fails with 0 or 1 and succeeds with 2.
TEST(Ctype8Test, FoldToAscii) {
  struct Case {
    const char* text;
    unsigned int out_size;
    int result;
    const char* out;  // null: nothing checked (no zero byte written)
  };
  constexpr Case kCases[] = {
      {"abc", 10, 0, "abc"},
      {"abc", 4, -1, nullptr},
      {"abc", 5, 0, "abc"},
      {"", 1, -1, nullptr},
      {"", 2, 0, ""},
      {"", 0, -1, nullptr},
      {"\xC6r\xF8", 10, 1, "AEro"},
      {"\x8E\x9E", 10, 0, "\x8E\x9E"},
      {"\x8A\x8C\x9A\x9C\x9F\xDD", 20, 1, "SOEsoeYY"},
      {"\xC0\xC5\xC7\xC8\xCB\xCC\xCF\xD0\xD1\xD2\xD6\xD8\xD9\xDC\xDE\xDF", 40, 1,
       "AACEEIIDNOOOUUTHss"},
      {"\xE0\xE5\xE6\xE7\xE8\xEB\xEC\xEF\xF0\xF1\xF2\xF6\xF8\xF9\xFC\xFD\xFE\xFF", 40, 1,
       "aaaeceeiidnooouuythy"},
      {"\xD7\xF7\xA9", 10, 0, "\xD7\xF7\xA9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " size " + std::to_string(c.out_size));
    char out[64];
    // Filling with 'X' shows which bytes the call wrote.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(cp1252_string_to_ascii(c.text, out, c.out_size), c.result);
    // Failed cases give no output to check.
    if (c.out) {
      EXPECT_STREQ(out, c.out);
    }
    // Never a byte beyond outSize.
    for (size_t i = c.out_size; i < sizeof out; ++i) ASSERT_EQ(out[i], 'X') << i;
  }
}

TEST(Ctype8Test, TwoLetterFoldFillsTheLastPositionThenFails) {
  // "xÆ" with outSize 3: 'x' at 0, "AE" at 1-2 (the last position), then no
  // room for the zero byte.
  char out[3] = {'X', 'X', 'X'};
  // All three bytes are written, yet there is no terminator and the call fails, so after -1 a
  // caller cannot treat the output as a string.
  EXPECT_EQ(cp1252_string_to_ascii("x\xC6", out, 3), -1);
  EXPECT_EQ(std::string(out, 3), "xAE");
}

// The result is 1 when text remains after the word and 0 when the word reaches the end or no word
// is found. Start and length change only when a word is found: "  foo bar" gives start 2 and
// length 3 with result 1, while ", x" skips the comma and space, giving start 2 and length 1 with
// result 0. In "a1-b2" the digit belongs to the word and '-' ends it, so the length is 2.
TEST(WordEnumTest, NextWord) {
  struct Case {
    const char* text;
    int result;
    int start;  // -1: outputs untouched
    int length;
  };
  constexpr Case kCases[] = {
      {"  foo bar", 1, 2, 3}, {"foo", 0, 0, 3},      {"   ", 0, -1, 0},
      {"", 0, -1, 0},         {", x", 0, 2, 1},       {"\xE9t\xE9!", 1, 0, 3},
      {"a1-b2", 1, 0, 2},     {"\xA0word\xA0", 1, 1, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto* text = reinterpret_cast<const unsigned char*>(c.text);
    const unsigned char* start = nullptr;
    // -7 shows the length was left alone when no word is found.
    int length = -7;
    EXPECT_EQ(NextWordENU(text, static_cast<int>(std::strlen(c.text)), &start, &length), c.result);
    if (c.start < 0) {
      EXPECT_EQ(start, nullptr);
      EXPECT_EQ(length, -7);
    } else {
      EXPECT_EQ(start, text + c.start);
      EXPECT_EQ(length, c.length);
    }
  }
}

TEST(WordEnumTest, NextWordStopsAtLengthNotAtZero) {
  const unsigned char text[] = {'a', 'b', 0, 'c', 'd'};
  const unsigned char* start = nullptr;
  int length = 0;
  // Starting at the NUL with a length of 3, the NUL is skipped as a separator and "cd" is found,
  // so only the count bounds the scan.
  EXPECT_EQ(NextWordENU(text + 2, 3, &start, &length), 0);
  EXPECT_EQ(start, text + 3);
  EXPECT_EQ(length, 2);
}

// Returns 1 with first at the first word byte, or 0 with first left null when only separators
// remain.
TEST(WordEnumTest, RemoveWhiteSpace) {
  struct Case {
    const char* text;
    int result;
    int first;
  };
  constexpr Case kCases[] = {{", x", 1, 2}, {"x", 1, 0}, {" \t.;!", 0, -1}, {"", 0, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto* text = reinterpret_cast<const unsigned char*>(c.text);
    const unsigned char* first = nullptr;
    EXPECT_EQ(RemoveWhiteSpaceENU(text, static_cast<int>(std::strlen(c.text)), &first), c.result);
    EXPECT_EQ(first, c.first < 0 ? nullptr : text + c.first);
  }
}

TEST(WordEnumTest, IsAttrCharAndSpace) {
  struct Case {
    int c;
    int result;
  };
  // The signed form of 0xE9 must be accepted like the unsigned one, and -1 gives 1. Space is
  // accepted while tab, 0x7F, 0xA9 and 0x9E are not.
  constexpr Case kCases[] = {{'a', 1},  {' ', 1},   {0xE9, 1}, {static_cast<signed char>(0xE9), 1},
                             {0xA9, 0}, {'\t', 0},  {'~', 1},  {0x7F, 0},
                             {0x9E, 0}, {0x8A, 1},  {-1, 1},   {'Z', 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(IsAttrCharENU(c.c), c.result);
  }
  EXPECT_EQ(SpaceCharENU(), ' ');
  // The vector set must point at the ENU functions themselves.
  WORDENUM_VECTORS words{};
  ASSERT_EQ(GetWordEnumPointers(&words), 1);
  EXPECT_EQ(words.spaceChar, &SpaceCharENU);
  EXPECT_EQ(words.nextWord, &NextWordENU);
  EXPECT_EQ(words.removeWhiteSpace, &RemoveWhiteSpaceENU);
  EXPECT_EQ(words.isAttrChar, &IsAttrCharENU);
}

}  // namespace
