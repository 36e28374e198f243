// The text of a hit: an extract around the words searched for, on one line
// and within the record's limits; the document's beginning when its text
// holds none of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index_fixture.h"
#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"

namespace {

using trvidx::IndexDocument;
using trvidx_test::AllHits;
using trvidx_test::TempIndex;

std::string Filler(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += "lorem ipsum ";
  return text;
}

// The text of the only hit of a search over a one-document index.
std::string TextOfHit(const IndexDocument& d, const char* ranking, const char* query = "") {
  TempIndex index;
  index.Write({d});
  void* search = nullptr;
  unsigned long total = 0;
  EXPECT_EQ(IdxStartSearch(&search, query, ranking, &total), 0u);
  if (total != 1) return "(" + std::to_string(total) + " hits)";
  std::string text = AllHits(search, total).at(0).text;
  EXPECT_EQ(IdxEndSearch(search), 0u);
  return text;
}

IndexDocument Doc(std::string title, std::string body) {
  IndexDocument d = trvidx_test::Doc("h", std::move(title), std::move(body));
  d.summary = "the summary";
  return d;
}

TEST(Extract, ShortTextWholeOnOneLine) {
  EXPECT_EQ(TextOfHit(Doc("t", "# Budget report\r\n\n\tThe barriers held.\n"), "barrier"),
            "# Budget report The barriers held.");
}

TEST(Extract, LongTextAroundTheHitWithinTheLimit) {
  std::string text = TextOfHit(Doc("t", Filler(60) + "\nthe Caf\xE9s held firm\n" + Filler(60)), "cafe");
  EXPECT_EQ(text.substr(0, 3), "...");
  EXPECT_EQ(text.substr(text.size() - 3), "...");
  EXPECT_NE(text.find("the Caf\xE9s held firm"), std::string::npos) << text;
  EXPECT_LE(text.size(), 206u);
  EXPECT_GE(text.size(), 180u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// However a word's first letter is written, the extract finds it by its
// exact or stem term.
TEST(Extract, FindsWordsWhateverTheirFirstLetter) {
  const struct {
    const char* word;
    const char* ranking;
  } cases[] = {
      {"\xC9" "clairs", "eclair"},      // accented capital, folded, stemmed
      {"\xE9" "clair", "\"eclair\""},  // accented, folded, exact
      {"Yellowing", "yellow"},          // an initial y, which the stemmer marks while it works
      {"ZEBRAS", "zebra"},
      {"2038", "2038"},
  };
  for (const auto& c : cases) {
    std::string text = TextOfHit(Doc("t", Filler(60) + "the " + c.word + " stood " + Filler(60)), c.ranking);
    EXPECT_NE(text.find(std::string("the ") + c.word + " stood"), std::string::npos) << c.word << ": " << text;
  }
}

// Two different words say more than one word twice.
TEST(Extract, GoesWhereMostWordsAre) {
  std::string body = "zebra zebra " + Filler(60) + "a zebra and a yak " + Filler(60);
  std::string text = TextOfHit(Doc("t", body), "zebra yak");
  EXPECT_NE(text.find("a zebra and a yak"), std::string::npos) << text;
}

// A search on a field's word shows where the text speaks of it.
TEST(Extract, AroundAFieldWordInTheText) {
  std::string text = TextOfHit(Doc("Zebra facts", Filler(60) + "a zebra grazes " + Filler(60)), "", "title:zebra");
  EXPECT_NE(text.find("a zebra grazes"), std::string::npos) << text;
}

// Words are found wherever they lie: at the text's very end, across any
// place of it, between the punctuation next to letters and digits in ASCII,
// which ends words even inside a run of them;
// and runs too long to be words take no part in the context.
TEST(Extract, WordsAnywhereAndRunsTooLongToBeWords) {
  const std::string xs(70, 'x'), ys(70, 'y');
  const struct {
    std::string body, ranking, text;
  } cases[] = {
      {Filler(4) + "abcdefghij zebra", "zebra", Filler(4) + "abcdefghij zebra"},  // ends at byte 64
      {Filler(5) + "zebra stood", "zebra", Filler(5) + "zebra stood"},            // crosses byte 64
      {Filler(10) + "ab zebra", "zebra", Filler(10) + "ab zebra"},                // ends at byte 128
      {"x@zebra[y " + Filler(6), "zebra", "x@zebra[y " + Filler(5) + "lorem ipsum"},
      {"x`zebra{y " + Filler(6), "zebra", "x`zebra{y " + Filler(5) + "lorem ipsum"},
      {"0/1999:0 " + Filler(6), "1999", "0/1999:0 " + Filler(5) + "lorem ipsum"},
      {Filler(30) + xs + " zebra " + ys + " " + Filler(30), "zebra",
       "...lorem ipsum lorem ipsum " + xs + " zebra " + ys + " lorem ipsum lorem ipsum..."},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOfHit(Doc("t", c.body), c.ranking.c_str()), c.text) << c.body;
}

TEST(Extract, SummaryWhenTheTextHoldsNoWordSearched) {
  EXPECT_EQ(TextOfHit(Doc("Zebra facts", "nothing here"), "zebra"), "the summary");
}

}  // namespace
