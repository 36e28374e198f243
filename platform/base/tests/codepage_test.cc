/*
 * Tests that the CP1252 and UTF-16 conversions agree with UTF-8 in both directions. They check
 * every single byte, a few fixed mappings, how characters that cannot be converted are replaced,
 * and UTF-16 surrogate pairs.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

using platform::Cp1252ToUtf8;
using platform::Utf16ToUtf8;
using platform::Utf8ToCp1252;
using platform::Utf8ToUtf16;

TEST(Codepage, EveryCp1252ByteRoundTripsThroughUtf8) {
  // Byte values 1 through 255, each alone in a one-byte string, must come back unchanged after
  // going to UTF-8.
  for (int b = 1; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    std::string utf8 = Cp1252ToUtf8(byte);
    EXPECT_TRUE(platform::IsValidUtf8(utf8)) << b;
    EXPECT_EQ(Utf8ToCp1252(utf8), byte) << b;
  }
}

TEST(Codepage, KnownMappings) {
  struct Case {
    std::string_view cp1252;
    std::string_view utf8;
  };
  constexpr Case kCases[] = {
      {"\x80", "\xE2\x82\xAC"},           // euro sign
      {"\xE4\xF6\xFC\xDF", "äöüß"},
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"plain", "plain"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

TEST(Codepage, Utf8ToCp1252ReplacesWhatCp1252Lacks) {
  // Two characters the conversion replaces with '?'.
  EXPECT_EQ(Utf8ToCp1252("a\xE4\xB8\xAD" "b"), "a?b");  // a CJK character
  // A lone Latin-1 byte is not UTF-8: it is kept as it is.
  EXPECT_EQ(Utf8ToCp1252("caf\xE9"), "caf\xE9");
}

TEST(Codepage, Utf16RoundTripIncludingSurrogates) {
  std::string text = "M\xC3\xBCller \xF0\x9F\x98\x80";  // Müller + an emoji
  std::u16string wide = Utf8ToUtf16(text);
  // "Müller" is 6 units and the space is 1; the emoji lies outside the 16-bit range and takes a
  // surrogate pair of 2, so 6 + 1 + 2 = 9.
  EXPECT_EQ(wide.size(), 9u);
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  // A lone high surrogate has no character, so it comes out as U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\uFFFD");
}

}  // namespace
