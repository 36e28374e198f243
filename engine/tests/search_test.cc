// Searches over a small fixture collection: which documents come back, in
// which order, with which totals, hit words and records.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "index_fixture.h"
#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"

namespace {

using trvidx::IndexDocument;
using trvidx_test::AllHits;
using trvidx_test::Hit;
using trvidx_test::Noon;

// Returns words copies of " filler", each with its leading space, so it can be appended straight
// after a body's last word; zero gives an empty string.
std::string Filler(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += " filler";
  return text;
}

// Builds a document through trvidx_test::Doc and then sets its type and date. The summary is the
// first 40 bytes of the body: for the memo that is "the budget for the apple orchard project",
// while any shorter body is taken whole.
IndexDocument Doc(uint32_t type, std::string handle, std::string title, int64_t date, std::string body) {
  IndexDocument d = trvidx_test::Doc(std::move(handle), std::move(title), std::move(body));
  d.type = type;
  d.date = date;
  d.summary = d.body.substr(0, 40);
  return d;
}

// The suite passes itself to IndexedSuite; Documents supplies the five documents that every
// SearchTest searches.
class SearchTest : public trvidx_test::IndexedSuite<SearchTest> {
 public:
  // The five dates are all different, so newest first is a single order: memo (2022), report,
  // banana (both 2021, 15 June before 1 June), apple pie (2020), cherry (2019). The types are 0,
  // 0, 7, 2 and 0, which the ptva:xxN cases select by.
  static std::vector<IndexDocument> Documents() {
    std::vector<IndexDocument> docs;
    docs.push_back(Doc(0, "h-apple", "Apple pie recipe", Noon(2020, 3, 15), "apple pie with cinnamon and sugar"));
    docs.back().author = "Alice";
    // Twenty filler words put "yeast" far from "banana", so proximity between them fails while &
    // between them still matches.
    docs.push_back(Doc(0, "h-banana", "Banana bread", Noon(2021, 6, 1),
                       "banana bread needs ripe banana and flour" + Filler(20) + " yeast"));
    // "apple" also appears here, so plain "apple" matches three documents: this one, the apple pie
    // and the memo.
    docs.push_back(Doc(7, "h-cherry", "Cherry tart", Noon(2019, 12, 31), "cherry tart with apple glaze"));
    docs.back().author = "Bob";
    // Only this document has a subject and a "from" field. Its body is longer than 40 bytes, so
    // its summary is cut.
    docs.push_back(Doc(2, "h-memo", "Budget memo", Noon(2022, 1, 10),
                       "the budget for the apple orchard project near the river"));
    docs.back().subject = "Budget";
    docs.back().fields = {{"from", "Carol"}};
    docs.push_back(Doc(0, "h-report", "Quarterly report", Noon(2021, 6, 15),
                       "report on foo-bar sales; applesauce and pears sold \xE9t\xE9"));  // été in CP1252
    // Only this document has a location. Its "applesauce" matches appl* but not apple.
    docs.back().location = "/docs/reports/q2.txt";
    return docs;
  }

 protected:
  // The titles of every hit, in order, joined by ",".
  static std::string Titles(const char* query, const char* ranking, unsigned long* total = nullptr) {
    void* search = nullptr;
    unsigned long hits = 0;
    // The handle and total come back through the pointers; the handle is dereferenced only after
    // the code and count are checked.
    uint32_t rc = IdxStartSearch(&search, query, ranking, &hits);
    EXPECT_EQ(rc, 0u);
    if (total) *total = hits;
    // A failed search or one with no hits must leave the handle null, so there is nothing to read
    // or end.
    if (rc != 0 || hits == 0) {
      EXPECT_EQ(search, nullptr);
      return "";
    }
    std::string titles;
    // Joins the titles with commas, putting none before the first.
    for (const Hit& h : AllHits(search, hits)) titles += (titles.empty() ? "" : ",") + h.title;
    EXPECT_EQ(IdxEndSearch(search), 0u);
    return titles;
  }
};

struct Case {
  const char* query;
  const char* ranking;
  const char* titles;  // in order
};

// Filter-only results come newest first.
constexpr Case kFilterCases[] = {
    {"apple", "", "Budget memo,Apple pie recipe,Cherry tart"},
    {"APPLE", "", "Budget memo,Apple pie recipe,Cherry tart"},
    {"apple & pie", "", "Apple pie recipe"},
    {"apple pie", "", "Apple pie recipe"},
    {"banana OR cherry", "", "Banana bread,Cherry tart"},
    {"banana | cherry", "", "Banana bread,Cherry tart"},
    {"banana or cherry", "", ""},  // lower-case "or" is a word
    {"apple & !cherry", "", "Budget memo,Apple pie recipe"},
    {"!apple", "", "Quarterly report,Banana bread"},
    {"!apple & !banana", "", "Quarterly report"},
    {"apple OR !apple", "", "Budget memo,Quarterly report,Banana bread,Apple pie recipe,Cherry tart"},
    {"(banana OR cherry) & !tart", "", "Banana bread"},
    {"!(banana OR apple)", "", "Quarterly report"},
    {"\"apple pie\"", "", "Apple pie recipe"},
    {"\"pie apple\"", "", ""},
    {"foo-bar", "", "Quarterly report"},
    {"\"foo bar\"", "", "Quarterly report"},
    {"budget ~ river", "", "Budget memo"},
    {"river ~ budget", "", "Budget memo"},
    {"banana ~ yeast", "", ""},  // 21 words apart
    {"banana & yeast", "", "Banana bread"},
    {"\"ripe banana\" ~ flour", "", "Banana bread"},
    {"appl*", "", "Budget memo,Quarterly report,Apple pie recipe,Cherry tart"},
    {"*nana", "", "Banana bread"},
    {"b*d", "", "Banana bread"},
    {"zz*", "", ""},
    {"\"apple p*\"", "", "Apple pie recipe"},
    {"*", "", "Budget memo,Quarterly report,Banana bread,Apple pie recipe,Cherry tart"},
    {"\xC9T\xC9", "", "Quarterly report"},  // ÉTÉ: case folded beyond ASCII
    {"title:budget", "", "Budget memo"},
    {"TITLE:Budget", "", "Budget memo"},
    {"title:apple", "", "Apple pie recipe"},
    {"title:\"pie recipe\"", "", "Apple pie recipe"},
    {"title:\"recipe pie\"", "", ""},
    {"title:b*", "", "Budget memo,Banana bread"},
    {"subject:budget", "", "Budget memo"},
    {"author:bob", "", "Cherry tart"},
    {"from:carol", "", "Budget memo"},
    {"location:reports", "", "Quarterly report"},
    {"ptva:xx7", "", "Cherry tart"},
    {"ptva:XX7", "", "Cherry tart"},
    {"ptva:xx0", "", "Quarterly report,Banana bread,Apple pie recipe"},
    {"(ptva:xx2 OR ptva:xx7)", "", "Budget memo,Cherry tart"},
    {"ptva:xx5", "", ""},
    {"[01/01/2021-31/12/2021]", "", "Quarterly report,Banana bread"},
    {"[1/6/2021-15/6/2021]", "", "Quarterly report,Banana bread"},
    {"[02/06/2021-14/06/2021]", "", ""},
    {"[15/03/2020-15/03/2020]", "", "Apple pie recipe"},
    {"[01/06/2021-]", "", "Budget memo,Quarterly report,Banana bread"},
    {"[-31/12/2019]", "", "Cherry tart"},
    {"[01/12/2019-31/03/2020]", "", "Apple pie recipe,Cherry tart"},
    {"apple & [01/01/2020-]", "", "Budget memo,Apple pie recipe"},
    {"(apple) & ptva:xx0 & [01/01/2020-31/12/2020]", "", "Apple pie recipe"},
};

TEST_F(SearchTest, FilterSelectsAndOrdersNewestFirst) {
  for (const Case& c : kFilterCases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(Titles(c.query, c.ranking), c.titles);
  }
}

// Ranked hits come first by weight. For "apple pie", both words make the pie recipe first, and the
// shorter cherry body outweighs the memo's longer one.
constexpr Case kRankingCases[] = {
    // With no query text the ranking words decide what matches.
    {"", "banana", "Banana bread"},
    {"", "apple pie", "Apple pie recipe,Cherry tart,Budget memo"},
    {"", "\"apple pie\"", "Apple pie recipe"},
    {"", "zebra", ""},
    {"", "", ""},
    // Filtered documents without a ranking word still come, after the
    // others, newest first.
    {"ptva:xx0", "banana", "Banana bread,Quarterly report,Apple pie recipe"},
    {"ptva:xx0", "sugar cinnamon", "Apple pie recipe,Quarterly report,Banana bread"},
    {"appl*", "pears", "Quarterly report,Budget memo,Apple pie recipe,Cherry tart"},
    // Operators in a ranking text are separators.
    {"", "(banana | zebra)", "Banana bread"},
};

TEST_F(SearchTest, RankingOrdersWithoutRemoving) {
  for (const Case& c : kRankingCases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.ranking);
    EXPECT_EQ(Titles(c.query, c.ranking), c.titles);
  }
}

// Only the banana document holds the ranking word, so it alone gets a rank in 1..100; the other
// two documents pass only the filter and rank 0.
TEST_F(SearchTest, RanksAreHigherForBetterMatches) {
  void* search = nullptr;
  unsigned long total = 0;
  ASSERT_EQ(IdxStartSearch(&search, "ptva:xx0", "banana", &total), 0u);
  std::vector<Hit> hits = AllHits(search, total);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_GT(hits[0].rank, 0);
  EXPECT_LE(hits[0].rank, 100);
  EXPECT_EQ(hits[1].rank, 0);
  EXPECT_EQ(hits[2].rank, 0);
  EXPECT_EQ(IdxEndSearch(search), 0u);
}

// In these cases status is 1 exactly where a word has no hits.
struct HitWordCase {
  const char* query;
  const char* ranking;
  const char* expected;  // "word:hits:status;" per entry
};

// Words keep the case they were given. appl* counts 4 because "applesauce" counts too. Under
// ptva:xx0 "apple" counts only 1, since hits are counted within the filter. A ranking of spaces
// alone matches nothing, so no words are read.
constexpr HitWordCase kHitWordCases[] = {
    {"", "apple pie zebra", "apple:3:0;pie:1:0;zebra:0:1;"},
    {"", "Apple \"APPLE PIE\" appl*", "Apple:3:0;APPLE PIE:1:0;appl*:4:0;"},
    {"ptva:xx0", "apple banana", "apple:1:0;banana:1:0;"},
    {"ptva:xx0", "\"apple zebra\" zz*", "apple zebra:0:1;zz*:0:1;"},
    {"", "  ", ""},
};

TEST_F(SearchTest, HitWordsCountHitsPerRankingWord) {
  for (const HitWordCase& c : kHitWordCases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.ranking);
    void* search = nullptr;
    unsigned long total = 0;
    ASSERT_EQ(IdxStartSearch(&search, c.query, c.ranking, &total), 0u);
    std::string got;
    // With no hits there is no handle (see NoHitsKeepsNoSearch), so words are enumerated only when
    // something matched.
    if (total > 0) {
      IDXHITWORDSSTRUCT words[7];
      // Starts at -1, so a count that is never written makes the loop add nothing and the
      // comparison fail.
      int count = -1;
      ASSERT_EQ(IdxSearchEnumHitWords(search, words, 7, &count), 0u);
      for (int i = 0; i < count; ++i)
        got += words[i].word + ":" + std::to_string(words[i].hits) + ":" + std::to_string(words[i].status) + ";";
      EXPECT_EQ(IdxEndSearch(search), 0u);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// Eight ranking words against seven slots. a1..a7 match nothing, but "apple" matches three
// documents, so the search still opens.
TEST_F(SearchTest, HitWordsAskForRoomWhenTheArrayIsSmall) {
  void* search = nullptr;
  unsigned long total = 0;
  ASSERT_EQ(IdxStartSearch(&search, "", "a1 a2 a3 a4 a5 a6 a7 apple", &total), 0u);
  IDXHITWORDSSTRUCT words[7];
  int count = 0;
  // Too small an array answers 122 and sets count to the number of slots needed, here 8. The same
  // handle is then asked again with room for all eight.
  EXPECT_EQ(IdxSearchEnumHitWords(search, words, 7, &count), 122u);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(words[0].word, "");  // untouched
  std::vector<IDXHITWORDSSTRUCT> more(8);
  ASSERT_EQ(IdxSearchEnumHitWords(search, more.data(), 8, &count), 0u);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(more[7].word, "apple");
  EXPECT_EQ(more[7].hits, 3);
  EXPECT_EQ(IdxEndSearch(search), 0u);
}

TEST_F(SearchTest, TotalsAreExact) {
  unsigned long total = 0;
  // Titles is called here only for the total it fills in: appl* matches 4, the "apple pie" ranking
  // matches 3, and "!apple" matches 2.
  Titles("appl*", "", &total);
  EXPECT_EQ(total, 4u);
  Titles("", "apple pie", &total);
  EXPECT_EQ(total, 3u);
  Titles("!apple", "", &total);
  EXPECT_EQ(total, 2u);
}

TEST_F(SearchTest, RecordCarriesTheStoredObject) {
  void* search = nullptr;
  unsigned long total = 0;
  // A word only the fields hold: the record's text is the stored summary.
  ASSERT_EQ(IdxStartSearch(&search, "from:carol", "", &total), 0u);
  ASSERT_EQ(total, 1u);
  std::vector<unsigned char> buffer(512);
  auto* record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
  unsigned long needed = 0;
  ASSERT_EQ(IdxGetAtSearchResult(0, search, record, buffer.size(), &needed), 0u);
  // The expected text is the 40-byte summary.
  std::string body = "the budget for the apple orchard projec";  // summary: 40 bytes
  body += 't';
  // The record has a 36-byte header, then the 6-byte handle with no terminator. The title (11+1),
  // subject (6+1) and text (40+1) each end in a terminator, and the absent author and location
  // count 0, giving 102 bytes.
  EXPECT_EQ(needed, 36u + 6 + 12 + 7 + 0 + 0 + 41);
  EXPECT_EQ(record->type, 2u);
  EXPECT_EQ(record->date, Noon(2022, 1, 10));
  // Text lengths count the terminator ("Budget memo" is 11 characters), while the handle's length
  // does not.
  EXPECT_EQ(record->titleLength, 12u);
  EXPECT_EQ(record->subjectLength, 7u);
  EXPECT_EQ(record->authorLength, 0u);
  EXPECT_EQ(record->locationLength, 0u);
  EXPECT_EQ(record->handleLength, 6u);
  // Texts follow the handle back to back, absent ones taking no room.
  const char* p = reinterpret_cast<const char*>(buffer.data()) + 36;
  // The handle is unterminated, so it is compared by its length. The title starts at offset 6, the
  // subject at 6+12=18 and the text at 18+7=25.
  EXPECT_EQ(std::string(p, 6), "h-memo");
  EXPECT_STREQ(p + 6, "Budget memo");
  EXPECT_STREQ(p + 18, "Budget");
  EXPECT_STREQ(p + 25, body.c_str());
  // Index 1 is past the single hit and answers 259.
  EXPECT_EQ(IdxGetAtSearchResult(1, search, record, buffer.size(), &needed), 259u);
  EXPECT_EQ(IdxEndSearch(search), 0u);
}

// Dates are DD/MM/YYYY. 31 April, 29 February 2023, month 13, a two-digit year and a start after
// the end are all rejected. ptva: needs "xx" followed by digits. Proximity (~) with a bracketed or
// negated operand is a bad term.
constexpr struct {
  const char* query;
  uint32_t code;
} kBadQueries[] = {
    {"(apple", IDX_E_UNBALANCED},
    {"apple)", IDX_E_UNBALANCED},
    {"\"apple pie", IDX_E_UNBALANCED},
    {"[01/01/2020-", IDX_E_UNBALANCED},
    {"apple ]", IDX_E_UNBALANCED},
    {"apple &", IDX_E_MISSING_OPERAND},
    {"& apple", IDX_E_MISSING_OPERAND},
    {"apple OR", IDX_E_MISSING_OPERAND},
    {"apple | | pie", IDX_E_MISSING_OPERAND},
    {"!", IDX_E_MISSING_OPERAND},
    {"()", IDX_E_MISSING_OPERAND},
    {"apple ~", IDX_E_MISSING_OPERAND},
    {"[2020-01-01]", IDX_E_BAD_DATE_RANGE},
    {"[31/04/2020-]", IDX_E_BAD_DATE_RANGE},
    {"[29/02/2023-]", IDX_E_BAD_DATE_RANGE},
    {"[01/13/2020-]", IDX_E_BAD_DATE_RANGE},
    {"[01/01/20-]", IDX_E_BAD_DATE_RANGE},
    {"[02/01/2020-01/01/2020]", IDX_E_BAD_DATE_RANGE},
    {"[abc]", IDX_E_BAD_DATE_RANGE},
    {"title:", IDX_E_BAD_TERM},
    {"title:,", IDX_E_BAD_TERM},
    {"ptva:7", IDX_E_BAD_TERM},
    {"ptva:xx", IDX_E_BAD_TERM},
    {"ptva:xxzz", IDX_E_BAD_TERM},
    {"ptva:xx123456789", IDX_E_BAD_TERM},
    {"(apple OR pie) ~ tart", IDX_E_BAD_TERM},
    {"!apple ~ tart", IDX_E_BAD_TERM},
};

TEST_F(SearchTest, MalformedQueriesAnswerEngineCodes) {
  for (const auto& c : kBadQueries) {
    SCOPED_TRACE(c.query);
    // Only the returned code is checked here, whatever the two output values were set to
    // beforehand.
    void* search = reinterpret_cast<void*>(1);
    unsigned long total = 77;
    EXPECT_EQ(IdxStartSearch(&search, c.query, "apple", &total), c.code);
  }
}

// Texts a hostile or broken front end may send: each gets its code, none
// may exhaust the stack or the memory of the process.
TEST_F(SearchTest, HostileQueriesAnswerCodes) {
  // Wraps inner in depth open brackets and depth closing brackets.
  auto nested = [](int depth, const std::string& inner) {
    return std::string(depth, '(') + inner + std::string(depth, ')');
  };
  const struct {
    std::string name, query, ranking;
    uint32_t code;
  } kCases[] = {
      {"open brackets filling the longest text", std::string(IDX_MAX_TEXT_LENGTH, '('), "",
       IDX_E_UNBALANCED},
      {"brackets nested too deep", nested(IDX_MAX_NESTING + 1, "apple"), "", IDX_E_UNBALANCED},
      {"negated brackets nested too deep", nested(IDX_MAX_NESTING + 1, "!apple"), "", IDX_E_UNBALANCED},
      {"negations filling the longest text", std::string(IDX_MAX_TEXT_LENGTH, '!'), "",
       IDX_E_MISSING_OPERAND},
      {"100000 open brackets", std::string(100000, '('), "", IDX_E_INVALID_ARGUMENT},
      {"query text too long", std::string(IDX_MAX_TEXT_LENGTH + 1, 'a'), "", IDX_E_INVALID_ARGUMENT},
      {"ranking text too long", "apple", std::string(IDX_MAX_TEXT_LENGTH + 1, 'a'), IDX_E_INVALID_ARGUMENT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    void* search = nullptr;
    unsigned long total = 0;
    EXPECT_EQ(IdxStartSearch(&search, c.query.c_str(), c.ranking.c_str(), &total), c.code);
  }
  // At the limits the texts still search.
  EXPECT_EQ(Titles(nested(IDX_MAX_NESTING, "pie").c_str(), ""), "Apple pie recipe");
  // An even number of negations cancels out, so 60000 '!' before "pie" matches "pie". The 60001
  // below is odd and so acts as "not apple".
  EXPECT_EQ(Titles((std::string(60000, '!') + "pie").c_str(), ""), "Apple pie recipe");
  EXPECT_EQ(Titles((std::string(60001, '!') + "apple").c_str(), ""), "Quarterly report,Banana bread");
  // Exactly IDX_MAX_TEXT_LENGTH bytes, used both as query and as ranking; one byte more is
  // rejected above.
  std::string longest = "pie" + std::string(IDX_MAX_TEXT_LENGTH - 3, ' ');
  EXPECT_EQ(Titles(longest.c_str(), longest.c_str()), "Apple pie recipe");
}

TEST_F(SearchTest, LeapDayIsADate) {
  // 29 February 2020 parses, and from that day on only the 2019 cherry tart is left out.
  EXPECT_EQ(Titles("[29/02/2020-]", ""), "Budget memo,Quarterly report,Banana bread,Apple pie recipe");
}

TEST_F(SearchTest, HandlesAreChecked) {
  void* search = nullptr;
  unsigned long total = 0;
  ASSERT_EQ(IdxStartSearch(&search, "apple", "", &total), 0u);
  // Ending the search first makes its handle unknown, like the null and arbitrary handles beside
  // it.
  ASSERT_EQ(IdxEndSearch(search), 0u);
  void* unknown[] = {search, nullptr, reinterpret_cast<void*>(0xdeadbeef)};
  for (void* handle : unknown) {
    // Only the first byte is set to 0x5A. It, needed and count are sentinels that show a rejected
    // handle leaves every output unwritten.
    unsigned char buffer[512] = {0x5A};
    unsigned long needed = 99;
    IDXHITWORDSSTRUCT words[1];
    int count = 42;
    // Every entry point answers 6 for each of the three handles, including a second end of the
    // already ended search.
    EXPECT_EQ(IdxEndSearch(handle), 6u);
    EXPECT_EQ(IdxGetAtSearchResult(0, handle, reinterpret_cast<PTVSEARCHRESULT*>(buffer), 512, &needed), 6u);
    EXPECT_EQ(IdxGetSearchResult(handle, reinterpret_cast<PTVSEARCHRESULT*>(buffer), 512, &needed), 6u);
    EXPECT_EQ(IdxSearchEnumHitWords(handle, words, 1, &count), 6u);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(needed, 99u);
    EXPECT_EQ(count, 42);
  }
}

TEST_F(SearchTest, NoHitsKeepsNoSearch) {
  void* search = reinterpret_cast<void*>(1);
  unsigned long total = 5;
  // A search with no hits succeeds with a total of 0, and the handle, although preset to 1, comes
  // back null.
  ASSERT_EQ(IdxStartSearch(&search, "zebra", "", &total), 0u);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(search, nullptr);
}

TEST_F(SearchTest, NullArgumentsAreRejected) {
  unsigned long total = 0;
  void* search = nullptr;
  // A missing handle pointer or total pointer is an invalid argument.
  EXPECT_EQ(IdxStartSearch(nullptr, "apple", "", &total), IDX_E_INVALID_ARGUMENT);
  EXPECT_EQ(IdxStartSearch(&search, "apple", "", nullptr), IDX_E_INVALID_ARGUMENT);
  // Null texts are empty texts.
  EXPECT_EQ(IdxStartSearch(&search, nullptr, nullptr, &total), 0u);
  EXPECT_EQ(total, 0u);
}

TEST(DebugSwitch, IsKept) {
  // The switch starts at 0, is set, and is reset to 0 so that later tests see the starting value.
  EXPECT_EQ(IdxGetDebug(), 0);
  IdxSetDebug(1);
  EXPECT_NE(IdxGetDebug(), 0);
  IdxSetDebug(0);
  EXPECT_EQ(IdxGetDebug(), 0);
}

}  // namespace
