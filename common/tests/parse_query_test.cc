// The query parser: both tokenizers, the and-expression, the source and date
// terms, and the field table filled from the agents.
#include "trvcmn/parse_query.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "trvcmn/agent.h"
#include "trvcmn/ctype8.h"

// Reaches the parser's private steps.
class CParseQueryTestPeer {
 public:
  // Forwards to the parser's private steps; the date accessors return references, so a test can
  // set the stored dates directly.
  static int Parse(CParseQuery& p, const char* text, std::string* query, std::string* ranking) {
    return p.Parse(text, query, ranking);
  }
  static int ParseExpression(CParseQuery& p, const char* text, std::string* query) {
    return p.ParseExpression(text, query);
  }
  static void AddAnd(std::string* text) { CParseQuery::AddAnd(text); }
  static int FindField(CParseQuery& p, const char* name, int length) { return p.FindField(name, length); }
  static int CheckDate(CParseQuery& p, std::string* date) { return p.CheckDate(date); }
  static void AddDateToQuery(CParseQuery& p, std::string* query) { p.AddDateToQuery(query); }
  static int SearchOnlyOneSource(CParseQuery& p, std::string* query, std::string* ranking,
                                 unsigned long source) {
    return p.SearchOnlyOneSource(query, ranking, source);
  }
  static std::string& FromDate(CParseQuery& p) { return p.fromDate_; }
  static std::string& ToDate(CParseQuery& p) { return p.toDate_; }
  static const CFieldList& FieldTable(CParseQuery& p) { return p.fields_; }
};

namespace {

using Peer = CParseQueryTestPeer;

// The code a fake returns when capacity is below what its names need; Create then asks again with
// a larger buffer, as the capacity lists show.
constexpr int kInsufficientBuffer = 122;

// Writes names the way an agent's GetFieldNames does: the pointers at the
// start of the buffer, the texts behind them.
int WriteNames(std::initializer_list<const char*> names, char** buffer, unsigned long capacity,
               unsigned long* needed, unsigned long* count) {
  // Size is one pointer per name plus each name and its zero byte; with 8-byte pointers {"title",
  // "url"} needs 16 + 6 + 4 = 26.
  size_t bytes = names.size() * sizeof(char*);
  for (const char* n : names) bytes += std::strlen(n) + 1;
  *needed = bytes;
  // When the buffer is too small only needed is written; count and the buffer stay untouched.
  if (capacity < bytes) return kInsufficientBuffer;
  // The texts start right after the pointer array.
  char* text = reinterpret_cast<char*>(buffer + names.size());
  size_t i = 0;
  for (const char* n : names) {
    buffer[i++] = text;
    std::strcpy(text, n);
    text += std::strlen(n) + 1;
  }
  *count = names.size();
  return 0;
}

// The capacities every fake agent was called with, in order.
std::vector<unsigned long> g_capacities;

// Each fake records the capacity it was given, then writes its names.
int TitleAndUrl(char** b, unsigned long c, unsigned long* n, unsigned long* k) {
  g_capacities.push_back(c);
  return WriteNames({"title", "url"}, b, c, n, k);
}
int CapitalTitleAndStar(char** b, unsigned long c, unsigned long* n, unsigned long* k) {
  g_capacities.push_back(c);
  return WriteNames({"Title", "A*B"}, b, c, n, k);
}
int Secret(char** b, unsigned long c, unsigned long* n, unsigned long* k) {
  g_capacities.push_back(c);
  return WriteNames({"secret"}, b, c, n, k);
}
int NoNames(char** b, unsigned long c, unsigned long* n, unsigned long* k) {
  g_capacities.push_back(c);
  return WriteNames({}, b, c, n, k);
}
int LongNames(char** b, unsigned long c, unsigned long* n, unsigned long* k) {
  g_capacities.push_back(c);
  return WriteNames({"author", "subject", "keywords", "conversation"}, b, c, n, k);
}
// Fails with a code that is neither 0 nor 122 and a count it never filled.
int Broken(char** b, unsigned long c, unsigned long* n, unsigned long* k) {
  g_capacities.push_back(c);
  (void)b;
  *n = 0;
  *k = 1000000;
  // Returns neither 0 nor kInsufficientBuffer, with a huge count, to show that Create ignores
  // count when a call fails.
  return 87;
}
// Asks for more room, then fails on the second call.
int GrowsThenFails(char** b, unsigned long c, unsigned long* n, unsigned long* k) {
  // Called with 5 it asks for 64; the retry at 64 returns 31, so the agent ends up adding nothing.
  g_capacities.push_back(c);
  (void)b;
  *n = 64;
  *k = 1000000;
  return c < 64 ? kInsufficientBuffer : 31;
}

// An agent table filled in place: entries point at fake operation tables.
class AgentTable {
 public:
  // Only GetFieldNames is set; the vectors are kept alive in vectors_ because the entries point at
  // them, and count always equals the number of entries.
  void Add(AGENT_GET_FIELD_NAMES_FN names, int enabled = 1) {
    auto vectors = std::make_unique<AGENT_VECTORS>();
    *vectors = AGENT_VECTORS{};
    vectors->GetFieldNames = names;
    AGENT_ENTRY entry;
    entry.enabled = enabled;
    entry.vectors = vectors.get();
    table_.entries.push_back(entry);
    table_.count = static_cast<uint32_t>(table_.entries.size());
    vectors_.push_back(std::move(vectors));
  }
  CAgent* get() { return &table_; }
  // No agent library is loaded: nothing for the table's destructor to undo.
  ~AgentTable() {
    // Clears the entries before the members are destroyed in reverse order, so table_'s destructor
    // never meets an entry whose vectors were already freed along with vectors_.
    table_.entries.clear();
    table_.count = 0;
  }

 private:
  CAgent table_;
  std::vector<std::unique_ptr<AGENT_VECTORS>> vectors_;
};

// A parser whose field table holds «title» and «url» (value -1), as in the
// worked examples, plus «a*b» whose name is not all letters and digits.
class ParseQueryTest : public ::testing::Test {
 protected:
  // Two agents give the fields title, url and a*b: names are lower-cased and the duplicate "Title"
  // is dropped, as the Create tests check.
  void SetUp() override {
    agents_.Add(TitleAndUrl);
    agents_.Add(CapitalTitleAndStar);
    ASSERT_EQ(parser_.Create(agents_.get()), 1);
  }

  AgentTable agents_;
  CParseQuery parser_;
};

// Sets the locale that dates are read in, and puts it back afterwards.
class DateLocale {
 public:
  // Changes LC_ALL in the environment; an unset variable is remembered as empty saved_, so the
  // destructor unsets it again.
  explicit DateLocale(const char* locale) {
    if (const char* old = std::getenv("LC_ALL")) saved_ = old;
    setenv("LC_ALL", locale, 1);
  }
  ~DateLocale() {
    if (saved_) setenv("LC_ALL", saved_->c_str(), 1);
    else unsetenv("LC_ALL");
  }

 private:
  // Holding an optional tells an unset variable apart from one set to an empty string.
  std::optional<std::string> saved_;
};

struct SimpleCase {
  std::string_view text;
  std::string_view query;
  std::string_view ranking;
};

// The examples show the rules: a "+" term goes to the query and joins with " & "; a "-" term
// becomes "!" in the query and leaves the ranking; bare words only rank; an agent's field goes to
// the query only; an unknown field or a hyphenated word becomes a ranking phrase.
constexpr SimpleCase kSimpleCases[] = {
    {"apple pie", "", "apple pie"},
    {"+apple pie", "apple", "apple pie"},
    {"+apple -pie", "apple & !pie", "apple"},
    {"apple -\"pie crust\"", "!\"pie crust\"", "apple"},
    {"\"apple pie\" tart", "", "\"apple pie\" tart"},
    {"title:apple", "title:apple", ""},  // an agent's field: query only, even without "+"
    {"+title: \"big apple\"", "title:\"big apple\"", ""},
    {"-title:apple", "!title:apple", ""},
    {"title:foo-bar", "title:\"foo bar\"", ""},
    {"Title:apple", "", "\"Title apple\""},  // names match exactly
    {"color:red", "", "\"color red\""},
    {"foo-bar baz", "", "\"foo bar\" baz"},
    {"x++ code", "", "x code"},
    {"apple* pie", "", "apple* pie"},
    {"title:,", "", "title"},
    {"title:", "", "title"},
    {"title:\"", "", "title"},
    {"", "", ""},
    {"   ", "", ""},
    {"\"unterminated phrase", "", "\"unterminated phrase\""},
    {"\"\" x", "", "\"x\""},
    {"-\"\" x", "", "\"x\""},  // the empty term drops its sign
    {"+ apple", "apple", "apple"},
    {"- -apple", "!apple", ""},
    {"url:\"a b\" +c", "url:\"a b\" & c", "c"},
    {"url:  x", "url:x", ""},
    {"a\"b c\"", "", "\"a b\" c"},
    {"\"a b\"c", "", "\"a b\" c"},
    {"  +apple\t-pie  ", "apple & !pie", "apple"},
    // Bytes 0x80 to 0xFF by their class: letters, and no-break space (A0)
    // and curly quotes (93, 94) as punctuation.
    {"caf\xE9 na\xEFve \xC6r\xF8", "", "caf\xE9 na\xEFve \xC6r\xF8"},
    {"a\xA0" "b", "", "\"a b\""},
    {"\x93quoted\x94", "", "quoted"},
    {"\xD7\xF7", "", ""},
};

// Both outputs are preset to "stale", so the test shows that Parse replaces them rather than
// appending.
TEST_F(ParseQueryTest, SimpleFormWorkedExamples) {
  for (const SimpleCase& c : kSimpleCases) {
    SCOPED_TRACE(c.text);
    std::string query = "stale", ranking = "stale";
    std::string text(c.text);
    EXPECT_EQ(Peer::Parse(parser_, text.c_str(), &query, &ranking), 0);
    EXPECT_EQ(query, c.query);
    EXPECT_EQ(ranking, c.ranking);
  }
}

// Operators and parentheses pass through unchanged, dots join words into a phrase, and "!"
// followed by a quote treats the quote as a separator.
TEST_F(ParseQueryTest, ExpressionFormWorkedExamples) {
  struct Case {
    std::string_view text;
    std::string_view query;
  };
  constexpr Case kCases[] = {
      {"apple & (pear | plum)", "apple & (pear | plum)"},
      {"a.b.c & d", "\"a b c\" & d"},
      {"apple.(pie", "apple (pie"},
      {"!\"big fruit\"", "! big fruit"},  // "!" takes the quote as a separator
      {"~x|!y", "~x|!y"},
      {"title:\"big apple\" | x", "title:\"big apple\" | x"},
      {"title: (x)", "title:(x)"},
      {"title:foo-bar & z", "title:\"foo bar\" & z"},
      {"\"a (b\" c", "\"a (b\" c"},
      {"\"open (phrase", "\"open (phrase\""},
      {"a , b", "a b"},
      {"", ""},
      {"  \t ", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string query = "stale";
    std::string text(c.text);
    EXPECT_EQ(Peer::ParseExpression(parser_, text.c_str(), &query), 0);
    EXPECT_EQ(query, c.query);
  }
}

// Every entry point refuses a field whose name holds other than letters and digits, even though
// a*b is in the field table.
TEST_F(ParseQueryTest, FieldNameWithOtherThanLettersAndDigitsIsRejected) {
  std::string query, ranking;
  EXPECT_EQ(Peer::Parse(parser_, "a*b:x", &query, &ranking), kParseFieldWithoutColon);
  EXPECT_EQ(Peer::Parse(parser_, "ok -a*b:\"x y\"", &query, &ranking), kParseFieldWithoutColon);
  EXPECT_EQ(Peer::ParseExpression(parser_, "x & a*b:x", &query), kParseFieldWithoutColon);
  EXPECT_EQ(parser_.ParseSimple("a*b:x", &query, &ranking, 5), kParseFieldWithoutColon);
  // Pins the codes' values so callers comparing against them keep working.
  EXPECT_EQ(kParseFieldWithoutColon, -536608249);
  EXPECT_EQ(kParseFieldQuoting, -536608248);
}

// Wraps the words and quoted phrases in parentheses joined by " & "; only the space character
// separates, so "a\tb" stays one word, and text that is empty or only blanks comes back unchanged.
TEST(ParseQueryAddAnd, JoinsWordsAndPhrases) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  constexpr Case kCases[] = {
      {"a b \"c d\" e", "(a & b & \"c d\" & e)"},
      {"a  b ", "(a & b)"},
      {"a\"b\"", "(a & \"b\")"},
      {"  x", "(x)"},
      {"\"a  b\"c", "(\"a  b\" & c)"},
      {"\"open phrase", "(\"open phrase)"},
      {"a\tb", "(a\tb)"},  // only the space character separates
      {"   ", "   "},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string text(c.text);
    Peer::AddAnd(&text);
    EXPECT_EQ(text, c.expected);
  }
}

// ParseSimple appends a source term in lower-case hex after parenthesising: with an empty query,
// "apple pie" goes through AddAnd to "(apple & pie)" and is wrapped again. 26 gives "1a"; in these
// cases 9999 and above add nothing and the query stays as parsed.
TEST_F(ParseQueryTest, ParseSimpleAddsTheSourceTerm) {
  struct Case {
    std::string_view text;
    unsigned long source;
    std::string_view query;
    std::string_view ranking;
  };
  constexpr Case kCases[] = {
      {"apple pie", 5, "((apple & pie)) & ptva:xx5", "apple pie"},
      {"+apple pie", 26, "(apple) & ptva:xx1a", "apple pie"},
      {"", 5, "ptva:xx5", ""},
      {"title:x \"a b\"", 255, "(title:x) & ptva:xxff", "\"a b\""},
      {"\"a b\" c", 0, "((\"a b\" & c)) & ptva:xx0", "\"a b\" c"},
      {"apple pie", 9999, "", "apple pie"},
      {"apple pie", 10000, "", "apple pie"},
      {"+apple", 4000000000ul, "apple", "apple"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string query = "stale", ranking = "stale";
    EXPECT_EQ(parser_.ParseSimple(std::string(c.text), &query, &ranking, c.source), 0);
    EXPECT_EQ(query, c.query);
    EXPECT_EQ(ranking, c.ranking);
  }
}

// A non-empty query is wrapped in parentheses; an empty one is built from the ranking through
// AddAnd. The ranking is never changed, and 9998 still adds a term ("270e") while 9999 does not.
TEST_F(ParseQueryTest, SearchOnlyOneSource) {
  struct Case {
    std::string_view query;
    std::string_view ranking;
    unsigned long source;
    std::string_view expected;
  };
  constexpr Case kCases[] = {
      {"", "", 5, "ptva:xx5"},
      {"", "", 255, "ptva:xxff"},
      {"", "", 9999, ""},
      {"", "", 10000, ""},
      {"", "a b", 5, "((a & b)) & ptva:xx5"},
      {"x & y", "a b", 31, "(x & y) & ptva:xx1f"},
      {"x", "", 9998, "(x) & ptva:xx270e"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    std::string query(c.query), ranking(c.ranking);
    EXPECT_EQ(Peer::SearchOnlyOneSource(parser_, &query, &ranking, c.source), 0);
    EXPECT_EQ(query, c.expected);
    EXPECT_EQ(ranking, c.ranking);
  }
}

// The range is written "[from-to]", either end possibly empty; a non-empty query is parenthesised
// and joined with " & ", and with no dates the query is left as it was.
TEST_F(ParseQueryTest, AddDateToQuery) {
  struct Case {
    std::string_view from;
    std::string_view to;
    std::string_view query;
    std::string_view expected;
  };
  constexpr Case kCases[] = {
      {"", "", "", ""},
      {"", "", "apple", "apple"},
      {"01/02/1998", "", "", "[01/02/1998-]"},
      {"", "31/12/1998", "", "[-31/12/1998]"},
      {"01/02/1998", "31/12/1998", "a & b", "(a & b) & [01/02/1998-31/12/1998]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    Peer::FromDate(parser_) = c.from;
    Peer::ToDate(parser_) = c.to;
    std::string query(c.query);
    Peer::AddDateToQuery(parser_, &query);
    EXPECT_EQ(query, c.expected);
  }
}

// Dates are read in the LC_ALL locale and rewritten as day/month/four-digit year, dropping any
// time. A failure returns -1 and leaves the text as it was; "31/12/1998" fails in en_US, where 31
// is read as the month, but passes in en_GB.
TEST_F(ParseQueryTest, CheckDateNormalisesOrRefuses) {
  struct Case {
    const char* locale;
    std::string_view date;
    int result;
    std::string_view expected;
  };
  constexpr Case kCases[] = {
      {"en_US", "", 0, ""},
      {"en_US", "not a date", -1, "not a date"},
      {"en_US", "2/1/1998", 0, "01/02/1998"},
      {"en_US", "2/1/1998 10:30 AM", 0, "01/02/1998"},
      {"en_US", "Feb 1, 1998", 0, "01/02/1998"},
      {"de_DE", "1/2/1998", 0, "01/02/1998"},
      {"de_DE", "1.2.98", 0, "01/02/1998"},
      {"en_GB", "31/12/1998", 0, "31/12/1998"},
      {"en_US", "31/12/1998", -1, "31/12/1998"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::string(c.date));
    // Scoped to the case, so each locale is put back before the next case.
    DateLocale locale(c.locale);
    std::string date(c.date);
    EXPECT_EQ(Peer::CheckDate(parser_, &date), c.result);
    EXPECT_EQ(date, c.expected);
  }
}

// ParseComplex parses the expression, then adds the source term and then the date range,
// parenthesising at each step, while the ranking comes from a simple parse of the ranking text.
// The from date is checked first, so two bad dates give kParseBadFromDate.
TEST_F(ParseQueryTest, ParseComplexAddsSourceAndDates) {
  struct Case {
    const char* locale;
    std::string_view expression;
    std::string_view ranking_text;
    std::string_view from;
    std::string_view to;
    unsigned long source;
    int result;
    std::string_view query;
    std::string_view ranking;
  };
  constexpr Case kCases[] = {
      {"en_US", "apple & pear", "tart", "2/1/1998", "", 3, 0,
       "((apple & pear) & ptva:xx3) & [01/02/1998-]", "tart"},
      {"de_DE", "apple & pear", "tart", "1.2.1998", "", 3, 0,
       "((apple & pear) & ptva:xx3) & [01/02/1998-]", "tart"},
      {"en_US", "x", "", "", "12/31/1998", 9999, 0, "(x) & [-31/12/1998]", ""},
      {"en_US", "", "", "", "", 5, 0, "ptva:xx5", ""},
      // Only words without "-" and without an agent field rank.
      {"en_US", "a | b", "+tart -cake title:x pie", "", "", 9999, 0, "a | b", "tart pie"},
      // An empty expression takes the ranking words as an and-expression.
      {"en_US", "", "tart pie", "", "", 7, 0, "((tart & pie)) & ptva:xx7", "tart pie"},
      // Unreadable dates stop before the expression: the outputs hold the
      // simple parse of the ranking text.
      {"en_US", "apple", "+tart", "2/1/1998", "not a date", 3, kParseBadToDate, "tart", "tart"},
      {"en_US", "apple", "tart", "never", "not a date", 3, kParseBadFromDate, "", "tart"},
      {"en_US", "x & a*b:y", "tart", "", "", 3, kParseFieldWithoutColon, "x & a", "tart"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.query);
    DateLocale locale(c.locale);
    std::string query = "stale", ranking = "stale";
    std::string from(c.from), to(c.to);
    EXPECT_EQ(parser_.ParseComplex(std::string(c.expression), std::string(c.ranking_text), &query,
                                   &ranking, from, to, c.source),
              c.result);
    EXPECT_EQ(query, c.query);
    EXPECT_EQ(ranking, c.ranking);
    EXPECT_EQ(from, c.from);  // the caller's dates stay as typed
    EXPECT_EQ(to, c.to);
  }
  EXPECT_EQ(kParseBadFromDate, -536608236);
  EXPECT_EQ(kParseBadToDate, -536608235);
}

// The normalised dates stay in the parser after the call; the next call with empty dates replaces
// them, so no range is added, and source 9999 adds no source term either.
TEST_F(ParseQueryTest, ParseComplexKeepsTheLastDatesNormalised) {
  DateLocale locale("de_DE");
  std::string query, ranking;
  ASSERT_EQ(parser_.ParseComplex("x", "", &query, &ranking, "1.2.1998", "31.12.98", 9999), 0);
  EXPECT_EQ(Peer::FromDate(parser_), "01/02/1998");
  EXPECT_EQ(Peer::ToDate(parser_), "31/12/1998");
  // A later parse without dates adds no range from the earlier one.
  ASSERT_EQ(parser_.ParseComplex("x", "", &query, &ranking, "", "", 9999), 0);
  EXPECT_EQ(query, "x");
}

// Outputs may be the very strings passed as inputs, and the result comes out the same.
TEST_F(ParseQueryTest, OutputsMayBeTheInputs) {
  std::string text = "apple & pear";
  std::string ranking = "+tart";
  ASSERT_EQ(parser_.ParseComplex(text, ranking, &text, &ranking, "", "", 3), 0);
  EXPECT_EQ(text, "(apple & pear) & ptva:xx3");
  EXPECT_EQ(ranking, "tart");
  std::string line = "+apple pie";
  std::string other;
  ASSERT_EQ(parser_.ParseSimple(line, &line, &other, 9999), 0);
  EXPECT_EQ(line, "apple");
}

// Parsing stops at the first zero byte, so "+apple\0-pie" acts as "+apple".
TEST_F(ParseQueryTest, TextEndsAtItsFirstZeroByte) {
  using namespace std::string_literals;
  std::string query, ranking;
  ASSERT_EQ(parser_.ParseSimple("+apple\0-pie"s, &query, &ranking, 9999), 0);
  EXPECT_EQ(query, "apple");
  EXPECT_EQ(ranking, "apple");
  ASSERT_EQ(parser_.ParseComplex("a\0& b"s, "x\0y"s, &query, &ranking, "", "", 9999), 0);
  EXPECT_EQ(query, "a");
  EXPECT_EQ(ranking, "x");
}

// Compares exactly length bytes against whole names and is case-sensitive: "titles" with length 5
// matches title and "urlx" with length 3 matches url, but "tit" matches nothing. The result is the
// field's value, or 0 when there is no match.
TEST_F(ParseQueryTest, FindFieldMatchesExactlyLengthBytes) {
  struct Case {
    const char* name;
    int length;
    int value;
  };
  constexpr Case kCases[] = {
      {"title", 5, -1}, {"Title", 5, 0}, {"titles", 5, -1}, {"titles", 6, 0},
      {"tit", 3, 0},    {"url", 3, -1},  {"urlx", 3, -1},   {"a*b", 3, -1},
      {"", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.length));
    EXPECT_EQ(Peer::FindField(parser_, c.name, c.length), c.value);
  }
}

// Copies names and values in list order so the test can compare the whole table.
std::vector<std::pair<std::string, int32_t>> Entries(const CFieldList& list) {
  std::vector<std::pair<std::string, int32_t>> out;
  for (const CField& f : list.fields()) out.emplace_back(f.name, f.value);
  return out;
}

// Only agents whose enabled is 1 are asked. The buffer starts at 5 bytes, grows to what an agent
// asks for and keeps that size for the next agent: in the growing case LongNames needs 4 × 8 + 37
// = 69.
TEST(ParseQueryCreate, TakesEachNameOnceInLowerCaseFromEnabledAgents) {
  using Fields = std::vector<std::string>;
  struct Case {
    std::string_view name;
    std::vector<std::pair<AGENT_GET_FIELD_NAMES_FN, int>> agents;
    Fields title_like;      // names FindField must report as -1
    Fields absent;          // names FindField must report as 0
    std::vector<unsigned long> capacities;
  };
  const Case kCases[] = {
      {"duplicates in two cases", {{TitleAndUrl, 1}, {CapitalTitleAndStar, 1}},
       {"title", "url", "a*b"}, {"Title", "A*B"}, {5, 26, 26}},
      {"disabled and enable 2 are not asked", {{Secret, 0}, {Secret, 2}, {TitleAndUrl, 1}},
       {"title", "url"}, {"secret"}, {5, 26}},
      {"no names", {{NoNames, 1}}, {}, {"title"}, {5}},
      // The grown buffer serves the next agent; it grows again when needed.
      {"buffer grows once per need", {{TitleAndUrl, 1}, {NoNames, 1}, {LongNames, 1}},
       {"title", "url", "author", "subject", "keywords", "conversation"}, {},
       {5, 26, 26, 26, 69}},
      // Answers that are neither 0 nor 122 add nothing, whatever count says.
      {"broken agents", {{Broken, 1}, {GrowsThenFails, 1}, {Secret, 1}}, {"secret"}, {}, {5, 5, 64, 64}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // In the broken case Broken is not retried (5); GrowsThenFails grows the buffer to 64, which
    // Secret then uses, giving 5, 5, 64, 64.
    AgentTable agents;
    for (auto [names, enabled] : c.agents) agents.Add(names, enabled);
    g_capacities.clear();
    CParseQuery parser;
    EXPECT_EQ(parser.Create(agents.get()), 1);
    for (const std::string& n : c.title_like)
      EXPECT_EQ(Peer::FindField(parser, n.c_str(), static_cast<int>(n.size())), -1) << n;
    for (const std::string& n : c.absent)
      EXPECT_EQ(Peer::FindField(parser, n.c_str(), static_cast<int>(n.size())), 0) << n;
    EXPECT_EQ(g_capacities, c.capacities);
  }
}

// The constructor given a table does the first Create; a second Create appends only new names in
// order, and Create(nullptr) returns 0 and keeps the table.
TEST(ParseQueryCreate, KeepsOrderAndAddsOnlyNewNamesOnASecondCall) {
  AgentTable first, second;
  first.Add(TitleAndUrl);
  second.Add(CapitalTitleAndStar);
  second.Add(Secret);
  CParseQuery parser(first.get());
  EXPECT_EQ(parser.Create(second.get()), 1);
  EXPECT_EQ(parser.Create(nullptr), 0);
  std::string query, ranking;
  EXPECT_EQ(Peer::Parse(parser, "secret:x", &query, &ranking), 0);
  EXPECT_EQ(query, "secret:x");
  EXPECT_EQ(Entries(Peer::FieldTable(parser)), (std::vector<std::pair<std::string, int32_t>>{
                                                  {"title", -1}, {"url", -1}, {"a*b", -1}, {"secret", -1}}));
}

// Find matches whole names exactly, case included, and answers 0 for any name it does not hold.
TEST(ParseQueryCreate, FieldListFindsWholeNamesOnly) {
  CFieldList list;
  list.Add("title", -1);
  list.Add("count", 7);
  EXPECT_EQ(list.Find("count"), 7);
  EXPECT_EQ(list.Find("title"), -1);
  EXPECT_EQ(list.Find("TITLE"), 0);
  EXPECT_EQ(list.Find("tit"), 0);
  EXPECT_EQ(list.Find(""), 0);
}

// With no agents there are no field names, so "title:apple" becomes a ranking phrase.
TEST(ParseQueryCreate, WithoutAgentsNoNameIsAField) {
  CParseQuery parser;
  std::string query, ranking;
  EXPECT_EQ(parser.ParseSimple("title:apple", &query, &ranking, 9999), 0);
  EXPECT_EQ(query, "");
  EXPECT_EQ(ranking, "\"title apple\"");
}

// The client bridge's use: its own classes and its own field names.
TEST(SplitSimpleQuery, UsesTheCallersClassesAndFields) {
  // The caller's table decides what a letter is: '_' counts, 0xE9 does not and is dropped, and
  // digits have no class, so "42" vanishes.
  unsigned char classes[256] = {};
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = CT8_LOWER;
  classes['_'] = CT8_LOWER;  // a letter in this table
  classes[' '] = CT8_SPACE;
  classes[0xE9] = 0;  // not a letter in this table
  // Pairs the class table with a name lookup; an empty lookup means no name is a field.
  QueryTermClasses terms{classes, [](std::string_view name) { return name == "from" ? -1 : 0; }};
  struct Case {
    const char* text;
    std::string_view query;
    std::string_view ranking;
  };
  const Case kCases[] = {
      {"snake_case from:bob", "from:bob", "snake_case"},
      {"caf\xE9 x", "", "caf x"},
      {"title:x 42", "", "\"title x\""},  // digits have no class here
      {nullptr, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    std::string query = "stale", ranking = "stale";
    EXPECT_EQ(SplitSimpleQuery(c.text, terms, &query, &ranking), 0);
    EXPECT_EQ(query, c.query);
    EXPECT_EQ(ranking, c.ranking);
  }
  std::string query, ranking;
  EXPECT_EQ(SplitQueryExpression("from: x | y_z", terms, &query), 0);
  EXPECT_EQ(query, "from:x | y_z");
  QueryTermClasses no_fields{classes, {}};
  EXPECT_EQ(SplitSimpleQuery("from:bob", no_fields, &query, &ranking), 0);
  EXPECT_EQ(ranking, "\"from bob\"");
}

// Checks what every output must be, whatever the input.
void ExpectWellFormed(const std::string& text, std::string_view input) {
  SCOPED_TRACE("output [" + text + "]");
  size_t quotes = 0;
  for (char c : text) quotes += c == '"';
  EXPECT_EQ(quotes % 2, 0u);
  if (!text.empty()) {
    EXPECT_NE(text.front(), ' ');
    EXPECT_NE(text.back(), ' ');
  }
  EXPECT_EQ(text.find("  "), std::string::npos);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // Letters and digits are judged by the table this returns.
  const unsigned char* classes = GetActiveClassTable();
  for (char c : text) {
    bool syntax = std::string_view(" \"&!:|~()*").find(c) != std::string_view::npos;
    bool letter = (classes[static_cast<unsigned char>(c)] & CT8_ALNUM) != 0;
    EXPECT_TRUE(syntax || (letter && input.find(c) != std::string_view::npos)) << int(c);
  }
}

// Random texts of the pieces queries are made of, and of any byte. Each is
// copied into a buffer of exactly its length plus the zero byte, so that a
// read past the end shows under AddressSanitizer.
TEST_F(ParseQueryTest, RandomTextsGiveWellFormedOutputs) {
  // Query syntax, field names, blanks, and bytes above 0x7F whose classes the simple cases
  // exercise.
  static constexpr std::string_view kPieces[] = {
      "a",   "b",  "pie", "*",  "title", "url", ":",  "\"", "+",    "-",    " ",   "  ",
      "\t",  "(",  ")",   "&",  "|",     "~",   "!",  ".",  ",",    "\xE9", "\xA0", "\x93",
      "a*b", "9",  "\n",  "\x7F", "\xFF", "\x80",
  };
  // A fixed seed makes failing rounds repeat.
  std::mt19937 random(20240601);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int pieces = static_cast<int>(random() % 24);
    for (int i = 0; i < pieces; ++i) {
      // One piece in eight is a random byte from 1 to 255, so no zero byte ever ends the text
      // early.
      if (random() % 8 == 0) text += static_cast<char>(1 + random() % 255);
      else text += kPieces[random() % std::size(kPieces)];
    }
    SCOPED_TRACE("input [" + text + "]");
    auto exact = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);

    std::string query, ranking;
    int code = Peer::Parse(parser_, exact.get(), &query, &ranking);
    // Only success or the field-name code may come back; the code appears when the "a*b" piece is
    // followed by ":".
    ASSERT_TRUE(code == 0 || code == kParseFieldWithoutColon) << code;
    if (code == 0) {
      ExpectWellFormed(query, text);
      ExpectWellFormed(ranking, text);
      // The ranking is already in its own normal form.
      std::string again_query, again_ranking;
      // Parsing the ranking again must give an empty query and the same ranking.
      ASSERT_EQ(Peer::Parse(parser_, ranking.c_str(), &again_query, &again_ranking), 0);
      EXPECT_EQ(again_query, "");
      EXPECT_EQ(again_ranking, ranking);
    }

    std::string expression;
    code = Peer::ParseExpression(parser_, exact.get(), &expression);
    ASSERT_TRUE(code == 0 || code == kParseFieldWithoutColon) << code;
    if (code == 0) {
      ExpectWellFormed(expression, text);
      std::string again;
      // An expression's output must parse back to itself.
      ASSERT_EQ(Peer::ParseExpression(parser_, expression.c_str(), &again), 0);
      EXPECT_EQ(again, expression);
    }
    // Stops at the first failing round so the output stays short.
    if (HasFailure()) break;
  }
}

}  // namespace
