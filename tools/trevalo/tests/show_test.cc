/*
 * Tests the readable form of search-service replies: a header with counts and words, one block per
 * hit, hit words highlighted by a supplied finder, the error code taken from the end of a reply,
 * its message, and the agent list. Replies are in CP1252 and the expected text is UTF-8.
 */
#include "show.h"

#include <gtest/gtest.h>

namespace trevalo {
namespace {

TEST(Show, SearchReplyReadably) {
  const std::string reply =
      "docs=11 12 57\nterm=y 12 caf\xE9\nterm=n 0 zzz\n\n"
      "title=Caf\xE9 menu\ntext=t\nauthor=\nsubject=s\nlocation=/docs/caf\xE9.txt\nrank=87\n"
      "date=2/1/98, 10:30:00 AM\nobjectidlen=4\nobjectid=0000\n\n"
      "title=\ntext=\nauthor=\nsubject=\nlocation=\nrank=3\ndate=x\nobjectidlen=4\n"
      "objectid=0001\n\n";
  // Only title, text, location, date and rank are shown, and empty ones give no line: the subject
  // "s" and the empty author never appear. A term marked n reads "(not in the index)", and an
  // empty title reads "(no title)".
  Shown shown = ShowSearchReply(reply);
  EXPECT_EQ(shown.error, 0);
  EXPECT_EQ(shown.text,
            "57 documents, showing 11 to 12.\n"
            "Words: caf\xC3\xA9 (12), zzz (not in the index)\n"
            "\n11. Caf\xC3\xA9 menu\n    t\n    /docs/caf\xC3\xA9.txt\n    2/1/98, 10:30:00 AM   rank 87\n"
            "\n12. (no title)\n    x   rank 3\n");
}

// The hit words are marked where the finder says, in the text's own bytes
// (CP1252) before it becomes UTF-8; a span out of place is passed over.
TEST(Show, HitWordsHighlightedInTheText) {
  const std::string reply =
      "docs=1 1 1\nterm=y 2 caf\xE9\nterm=y 1 \"au lait\"\n\n"
      "title=Menu\ntext=Caf\xE9s au lait\x01!\nauthor=\nsubject=\nlocation=\nrank=87\n"
      "date=d\nobjectidlen=4\nobjectid=0000\n\n";
  std::vector<std::string> asked;
  HitWordSpans finder = [&](std::string_view text, const std::vector<std::string>& words) {
    asked = words;
    EXPECT_EQ(text, "Caf\xE9s au lait\x01!");
    // On the 15-byte text, {3,1} starts inside the first span and {9,40} runs past the end, so
    // only "Cafés" and "au" are marked. The control byte \x01 becomes a space.
    return std::vector<std::pair<size_t, size_t>>{{0, 5}, {6, 2}, {3, 1}, {9, 40}};
  };
  EXPECT_EQ(ShowSearchReply(reply, finder).text,
            "1 document, showing 1 to 1.\n"
            "Words: caf\xC3\xA9 (2), \"au lait\" (1)\n"
            "\n1. Menu\n   \x1b[1;31mCaf\xC3\xA9s\x1b[m \x1b[1;31mau\x1b[m lait !\n   d   rank 87\n");
  // The finder gets each word as it is in the reply: still CP1252, with its quotes kept.
  EXPECT_EQ(asked, (std::vector<std::string>{"caf\xE9", "\"au lait\""}));
}

TEST(Show, ErrorsAtTheEnd) {
  struct Case {
    const char* reply;
    int32_t code;
  };
  // An error counts only as a whole "error=" line with a whole number. "title=error=5" and
  // "error=12x" give 0, and so does an empty reply.
  const Case kCases[] = {
      {"error=-536608232", -536608232},
      {"docs=1 10 57\nerror=-536608256", -536608256},
      {"docs=1 1 1\n\ntitle=error=5\n", 0},
      {"error=1358", 1358},
      {"error=12x", 0},
      {"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(TrailingError(c.reply), c.code);
  }
  EXPECT_EQ(ErrorText(-536608231), "the index cannot be opened (run \"trevalo index\" first)");
  // A one-shot query passes the engine's own number for a damaged index.
  EXPECT_EQ(ErrorText(1358), "the index is damaged: run \"trevalo index\" again");
  // A code with no text of its own falls back to a generic message that carries the number.
  EXPECT_EQ(ErrorText(42), "failed with code 42");
}

TEST(Show, Agents) {
  // Each name goes with the id line that follows it; an empty reply gives empty text.
  EXPECT_EQ(ShowAgents("name=Files\nid=0\nname=M\xFCll\nid=7\n"),
            "Files (type 0)\nM\xC3\xBCll (type 7)\n");
  EXPECT_EQ(ShowAgents(""), "");
}

}  // namespace
}  // namespace trevalo
