/*
 * Tests how query text is turned from the terminal's codeset into CP1252, and the filters that
 * keep control characters away from the terminal. Successful conversions are checked, along with
 * failures whose message names the character and its code point. The readable view of a reply
 * carrying escape sequences is checked as well.
 */
#include "terminal_text.h"

#include <gtest/gtest.h>

#include "show.h"

namespace trevalo {
namespace {

TEST(ToToolkitText, ConvertsTheLocalesTextToCp1252) {
  const struct {
    const char* codeset;
    std::string typed;
    std::string toolkit;
  } kCases[] = {
      {"UTF-8", "Stra\xC3\x9F" "e M\xC3\xBCller \xC3\x84pfel", "Stra\xDF" "e M\xFCller \xC4pfel"},
      {"UTF-8", "\xE2\x82\xAC 5 \xE2\x80\x9Cquoted\xE2\x80\x9D", "\x80 5 \x93quoted\x94"},
      {"UTF-8", "1. M\xC3\xA4rz 2020", "1. M\xE4rz 2020"},
      {"ISO-8859-1", "caf\xE9", "caf\xE9"},
      {"ISO-8859-15", "\xA4", "\x80"},  // the euro sign
      // The C locale knows no encoding: bytes typed in CP1252 stay so.
      {"ANSI_X3.4-1968", "caf\xE9", "caf\xE9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + c.typed);
    std::string out, error;
    // The call returns true with *out set, or false with *error set.
    EXPECT_TRUE(ToToolkitText(c.typed, c.codeset, &out, &error)) << error;
    EXPECT_EQ(out, c.toolkit);
  }
}

// A character with no CP1252 form is named as typed, together with its code point; input that is
// not valid UTF-8 is quoted whole.
TEST(ToToolkitText, NamesWhatCannotBeSearched) {
  const struct {
    const char* codeset;
    std::string typed;
    std::string error;
  } kCases[] = {
      {"UTF-8", "\xD0\xB6uk", "the character '\xD0\xB6' (U+0436) cannot be searched"},
      {"UTF-8", "\xF0\x9F\x8D\x8E", "the character '\xF0\x9F\x8D\x8E' (U+1F34E) cannot be searched"},
      {"KOI8-R", "\xD6", "the character '\xD6' (U+0436) cannot be searched"},
      {"UTF-8", "caf\xE9", "\"caf\xE9\" is not valid UTF-8 text"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    std::string out, error;
    EXPECT_FALSE(ToToolkitText(c.typed, c.codeset, &out, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(TerminalText, ControlCharactersNeverReachTheTerminal) {
  // ESC, BEL, CR, TAB, DEL and the C1 control CSI (U+009B).
  EXPECT_EQ(Printable("a\x1b]0;owned\x07" "b\rc\td\x7f" "e\xC2\x9B" "f \xC3\xA9"),
            "a ]0;owned b c d e f \xC3\xA9");
  // EscapeControls writes control bytes as uppercase \xNN and keeps the newline and the lone byte
  // \xE9. The string literal ends at its NUL, so "y" never arrives.
  EXPECT_EQ(EscapeControls("title=a\x1b[2Jb\x9b\xE9\nx\0y"),
            "title=a\\x1B[2Jb\\x9B\xE9\nx");
  // With the length given explicitly, the NUL is part of the text and gets escaped.
  EXPECT_EQ(EscapeControls(std::string_view("x\0y", 3)), "x\\x00y");
  // The readable view goes through the same filter.
  std::string reply =
      "docs=1 1 1\n\ntitle=Evil\x1b[2J title\ntext=\nauthor=\nsubject=\n"
      "location=/docs/\x1b[31m.txt\nrank=5\ndate=d\x07\nobjectidlen=4\nobjectid=0000\n\n";
  // Only the ESC itself becomes a space, so "[2J" stays as text. The BEL after "d" also becomes a
  // space, which is why four spaces come before "rank".
  EXPECT_EQ(ShowSearchReply(reply).text,
            "1 document, showing 1 to 1.\n\n1. Evil [2J title\n   /docs/ [31m.txt\n   d    rank 5\n");
}

}  // namespace
}  // namespace trevalo
