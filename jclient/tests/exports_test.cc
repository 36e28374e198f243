// The exports of trvjclient against a scripted engine: translation of
// requests, pages, records, every engine failure, the search lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fake_engine.h"
#include "reply.h"
#include "platform/ui_types.h"
#include "platform/window.h"
#include "trvcmn/config.h"
#include "trvjclient/trvjclient.h"

namespace {

using jclient_test::FirstLine;
using jclient_test::Take;

// Uses a page size of 10 unless a test asks for another.
std::string Submit(const char* request, int page_size = 10) {
  return Take(submitQuery(request, page_size));
}

// The "start ..." call the engine saw last: query|ranking.
std::string LastStart() {
  std::vector<std::string> calls = FakeEngineCalls();
  for (size_t i = calls.size(); i-- > 0;) {
    if (calls[i].rfind("start ", 0) == 0) return calls[i].substr(6);
  }
  return "<no start>";
}

std::vector<std::string> Titles(const std::string& reply) { return jclient_test::Values(reply, "title"); }

class Exports : public testing::Test {
 protected:
  void SetUp() override {
    // The engine is reset before init, so each test begins with the default script (57 hits) and
    // an empty call log.
    FakeEngineReset(FakeEngineScript{});
    jclientInit();
  }
  void TearDown() override { jclientDeInit(); }

  // Replacing the script also empties the engine's call log, as the test of overlong requests
  // relies on. Later checks therefore see only calls made after it.
  void Script(const FakeEngineScript& script) { FakeEngineReset(script); }
};

struct TranslationCase {
  const char* request;
  const char* engine_sees;  // query|ranking
};

// Worked example: in "+cat -dog" the plus becomes a required "cat", the minus becomes "!dog", and
// only "cat" goes to the ranking after "|". Plain words are ORed. "what" adds type terms, with
// docs giving ptva:xx0. stq and fmt leave the query unchanged. pg=x passes the query through as
// written. A leading "?" or spaces are skipped, and an unknown "what" adds nothing.
const TranslationCase kTranslations[] = {
    {"pg=q&q=cat dog&what=docs", "(cat OR dog) & ptva:xx0|cat dog"},
    {"pg=q&q=+cat -dog&what=mail&stq=20",
     "cat & !dog & (ptva:xx2 OR ptva:xx1 OR ptva:xx3 OR ptva:xx6 OR ptva:xx5 OR ptva:xx4)|cat"},
    {"pg=q&q=title:report budget&what=cache&fmt=n", "title:report & ptva:xx7|budget"},
    {"pg=x&q=cat & dog&r=cat dog&what=all", "(cat & dog)|cat dog"},
    // "&x=" is no key: the query runs to "&what=".
    {"pg=q&q=cat dog&x=1&what=docs", "(cat OR \"dog x 1\") & ptva:xx0|cat \"dog x 1\""},
    {"?pg=q&q=cat", "|cat"},
    {"  pg=q&q=cat", "|cat"},
    // Upper case is not the simple form.
    {"PG=Q&q=cat", "(cat)|"},
    {"pg=q&q=&what=docs", "ptva:xx0|"},
    {"pg=q&q=   &what=docs", "ptva:xx0|"},
    {"pg=q&q=Title:cat", "|\"Title cat\""},
    {"pg=q&q=-title:draft memo&what=docs", "!title:draft & ptva:xx0|memo"},
    {"pg=q&q=\"big cat\" dog&what=docs", "(\"big cat\" OR dog) & ptva:xx0|\"big cat\" dog"},
    // Dates in the user's locale (en_US here), written dd/mm/yyyy.
    {"pg=q&q=&d1=2/1/1998", "[-01/02/1998]|"},
    {"pg=q&q=+cat&d0=1/2/1998&d1=12/31/1998 10:30", "cat & [02/01/1998-31/12/1998]|cat"},
    {"pg=x&q=a | b&d0=1/2/1998&what=docs", "(a | b) & ptva:xx0 & [02/01/1998-]|"},
    {"pg=q&q=cat&what=other", "|cat"},
    {"", "|"},
};

TEST_F(Exports, TranslatesRequestsForTheEngine) {
  for (const TranslationCase& c : kTranslations) {
    SCOPED_TRACE(c.request);
    // Calls accumulate across cases, but LastStart picks the newest start, which is this case's.
    Submit(c.request);
    EXPECT_EQ(LastStart(), c.engine_sees);
  }
}

TEST_F(Exports, NullRequestIsEmpty) {
  Take(submitQuery(nullptr, 10));
  // A null request translates like the empty request: no query and no ranking.
  EXPECT_EQ(LastStart(), "|");
}

struct PageCase {
  unsigned long total;
  // Text put after "stq=". It may be negative or not a number.
  const char* start;
  int page_size;
  const char* count_line;
  // Zero-based index of the first hit expected, which appears as "Title <index>".
  int first_hit;  // -1: none listed
  int last_hit;
};

// Traced from the rows: start 195 of 500 lists hits 195 to 199 as "docs=196 200 500". Start 60 of
// 57 lists nothing. A page size of 0 or -1 uses 200 per page. Start 999 gives "docs=201 200 500"
// with no hits. A negative or non-numeric start reads as 0.
const PageCase kPages[] = {
    {57, "0", 10, "docs=1 10 57", 0, 9},
    {5, "0", 10, "docs=1 5 5", 0, 4},
    {500, "195", 10, "docs=196 200 500", 195, 199},
    {57, "60", 10, "docs=61 57 57", -1, -1},
    {57, "0", 0, "docs=1 200 57", 0, 56},
    {500, "0", -1, "docs=1 200 500", 0, 199},
    {57, "0", 500, "docs=1 57 57", 0, 56},
    {57, "-5", 10, "docs=1 10 57", 0, 9},
    {500, "999", 10, "docs=201 200 500", -1, -1},
    {57, "abc", 10, "docs=1 10 57", 0, 9},
};

TEST_F(Exports, PagesOfOneShotQueries) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(std::to_string(c.total) + " " + c.start + " " + std::to_string(c.page_size));
    FakeEngineScript script;
    script.total = c.total;
    Script(script);
    std::string request = std::string("pg=q&q=cat&stq=") + c.start;
    std::string reply = Submit(request.c_str(), c.page_size);
    EXPECT_EQ(FirstLine(reply), c.count_line);
    std::vector<std::string> titles = Titles(reply);
    if (c.first_hit < 0) {
      EXPECT_TRUE(titles.empty());
      continue;
    }
    ASSERT_EQ(titles.size(), static_cast<size_t>(c.last_hit - c.first_hit + 1));
    EXPECT_EQ(titles.front(), "Title " + std::to_string(c.first_hit));
    EXPECT_EQ(titles.back(), "Title " + std::to_string(c.last_hit));
    // Each one-shot query ends its engine search before returning, whatever the page held.
    EXPECT_EQ(FakeEngineOpenSearches(), 0);
  }
}

TEST_F(Exports, OneShotReplyLayout) {
  FakeEngineScript script;
  script.total = 1;
  Script(script);
  EXPECT_EQ(Submit("pg=q&q=cat zzz"),
            "docs=1 1 1\n"
            "term=y 1 cat\n"
            "term=n 2 zzz\n"
            "\n"
            "title=Title 0\n"
            "text=text 0\n"
            "author=\n"
            "subject=Subject 0\n"
            "location=/docs/doc0.txt\n"
            "rank=100\n"
            "date=2/1/98, 10:30:00 AM\n"
            "objectidlen=24\n"
            "objectid=000000000400000000000000\n"
            "\n");
}

TEST_F(Exports, CountsOnlyListsNothingMore) {
  // fmt=n gives the count line and a blank line only. Paging an open search in that form gives
  // empty replies.
  EXPECT_EQ(Submit("pg=q&q=cat dog&fmt=n"), "docs=1 10 57\n\n");
  Take(startSearch("pg=q&q=cat&fmt=n", 10));
  EXPECT_EQ(Take(getNextResult(5)), "");
  endSearch();
}

TEST_F(Exports, TitleFallsBackToTheSubject) {
  // Title " ", subject "Budget", nothing else; handle of one byte.
  FakeEngineScript script;
  script.total = 1;
  script.raw_record = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       2, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       1, 0, 0, 0, 0xAB, ' ', 0, 'B', 'u', 'd', 'g', 'e', 't', 0};
  Script(script);
  std::string reply = Submit("pg=q&q=x");
  // A title of a single space falls back to the subject, and missing texts print as empty values.
  EXPECT_NE(reply.find("\ntitle=Budget\ntext=\nauthor=\nsubject=Budget\nlocation=\n"),
            std::string::npos)
      << reply;
  // The length counts hex digits: 8 for the type, 8 for the handle's length, 2 for its one byte,
  // 18 in all.
  EXPECT_NE(reply.find("objectidlen=18\nobjectid=0000000001000000AB\n"), std::string::npos)
      << reply;
}

TEST_F(Exports, DocumentTextsNeverBreakTheReply) {
  // Title "A\0B", text "x\nobjectid=forged"; handle of one byte.
  FakeEngineScript script;
  script.total = 1;
  script.raw_record = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18, 0, 0, 0,
                       1, 0, 0, 0, 0xAB, 'A', 0, 'B', 0};
  for (char c : std::string("x\nobjectid=forged")) script.raw_record.push_back(c);
  script.raw_record.push_back(0);
  Script(script);
  std::string reply = Submit("pg=q&q=x");
  // The NUL in the title and the newline in the text both become spaces, so no text can start a
  // line of its own.
  EXPECT_NE(reply.find("\ntitle=A B\ntext=x objectid=forged\nauthor=\n"), std::string::npos)
      << reply;
  EXPECT_NE(reply.find("\nobjectid=0000000001000000AB\n\n"), std::string::npos) << reply;
}

TEST_F(Exports, OverlongRequestsNeverReachTheEngine) {
  // TRVJCLIENT_MAX_REQUEST minus the 7 characters of "pg=q&q=" makes the request exactly the limit
  // long, which is accepted. One more character is refused.
  std::string longest = "pg=q&q=" + std::string(TRVJCLIENT_MAX_REQUEST - 7, 'a');
  EXPECT_EQ(FirstLine(Submit(longest.c_str())), "docs=1 10 57");
  FakeEngineReset(FakeEngineScript{});
  std::string longer = longest + "a";
  EXPECT_EQ(Submit(longer.c_str()), "error=-536608256");
  EXPECT_EQ(Take(startSearch(longer.c_str(), 10)), "error=-536608256");
  // The reset before the overlong calls emptied the log, so an empty log proves that neither call
  // reached the engine.
  EXPECT_TRUE(FakeEngineCalls().empty());
}

TEST_F(Exports, OneShotQueriesLeaveNoEngineSearch) {
  const struct {
    const char* name;
    // A value of -1 means no hit fails.
    int fail_at_hit;
    uint32_t fail_code;
    bool fail_throws;
    uint32_t hit_words_result;
  } kCases[] = {
      {"allocation fails while listing", 3, 0, true, 0},
      {"engine fails while listing", 3, 8, false, 0},
      {"hit words fail", -1, 0, false, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeEngineScript script;
    script.fail_at_hit = c.fail_at_hit;
    script.fail_code = c.fail_code;
    script.fail_throws = c.fail_throws;
    script.hit_words_result = c.hit_words_result;
    Script(script);
    std::string reply = Submit("pg=q&q=cat");
    // The prefix matches any error line of this family. The check is only that an error was
    // reported while no engine search stays open.
    EXPECT_NE(reply.find("error=-5366082"), std::string::npos) << reply;
    EXPECT_EQ(FakeEngineOpenSearches(), 0);
  }
}

struct StartFailure {
  uint32_t engine;
  const char* start_reply;
  const char* run_reply;
};

// The two exports differ only for 1358. startSearch maps it to a code of the family, while
// submitQuery passes the engine's number through.
const StartFailure kStartFailures[] = {
    {8, "error=-536608233", "error=-536608233"},
    {110, "error=-536608231", "error=-536608231"},
    {232, "error=-536608232", "error=-536608232"},
    {1358, "error=-536608230", "error=1358"},
    {0xE0040200, "error=-536608256", "error=-536608256"},
    {0xE0040201, "error=-536608255", "error=-536608255"},
    {0xE0040202, "error=-536608254", "error=-536608254"},
    {0xE0040204, "error=-536608252", "error=-536608252"},
    {0xE0040205, "error=-536608251", "error=-536608251"},
    {0xE0040203, "error=-536608237", "error=-536608237"},
    {5, "error=-536608237", "error=-536608237"},
};

TEST_F(Exports, EngineStartFailures) {
  for (const StartFailure& c : kStartFailures) {
    SCOPED_TRACE(c.engine);
    FakeEngineScript script;
    script.start_result = c.engine;
    Script(script);
    EXPECT_EQ(Take(startSearch("pg=q&q=cat", 10)), c.start_reply);
    EXPECT_EQ(Submit("pg=q&q=cat"), c.run_reply);
    // No search stays open: getNextResult has nothing to fetch.
    EXPECT_EQ(Take(getNextResult(-1)), "");
  }
}

TEST_F(Exports, NothingFoundOnBothExports) {
  FakeEngineScript script;
  script.total = 0;
  Script(script);
  EXPECT_EQ(Take(startSearch("pg=q&q=cat", 10)), "error=-536608232");
  // Zero hits is an error on both exports.
  EXPECT_EQ(Submit("pg=q&q=cat"), "error=-536608232");
  // A search without hits is never ended.
  for (const std::string& call : FakeEngineCalls()) EXPECT_NE(call, "end");
}

TEST_F(Exports, TranslationFailures) {
  // A bad d0 and a bad d1 get different codes. When both are bad, d0's code is reported. An
  // impossible date such as 30 February is refused in the pg=x form too.
  EXPECT_EQ(Submit("pg=q&q=cat&d0=not a date"), "error=-536608236");
  EXPECT_EQ(Submit("pg=q&q=cat&d1=31/31/1998"), "error=-536608235");
  EXPECT_EQ(Submit("pg=q&q=cat&d0=nope&d1=nope"), "error=-536608236");
  EXPECT_EQ(Take(startSearch("pg=x&q=a&d0=2/30/1998", 10)), "error=-536608236");
  EXPECT_TRUE(FakeEngineCalls().empty());
}

struct HitFailure {
  uint32_t engine;
  const char* ending;  // what follows the fourth record
};

// Each row gives what follows the fourth record once hit 4 fails. The reply keeps the four records
// listed before the failure.
const HitFailure kHitFailures[] = {
    {8, "error=-536608233"},
    {1358, "error=-536608230"},
    {0xE0040200, "error=-536608256"},
    {5, "error=-536608237"},
    {122, "error=-536608237"},
    // No more results: the listing ends quietly.
    {259, ""},
};

TEST_F(Exports, EngineFailsOnHitFour) {
  for (const HitFailure& c : kHitFailures) {
    SCOPED_TRACE(c.engine);
    FakeEngineScript script;
    script.fail_at_hit = 4;
    script.fail_code = c.engine;
    Script(script);
    std::string reply = Submit("pg=q&q=cat");
    EXPECT_EQ(Titles(reply), (std::vector<std::string>{"Title 0", "Title 1", "Title 2", "Title 3"}));
    // 35 is the length of the searched text ("objectid=" plus 24 hex digits plus two newlines), so
    // tail starts right after the fourth record.
    std::string tail = reply.substr(reply.rfind("objectid=000000000400000003000000\n\n") + 35);
    EXPECT_EQ(tail, c.ending);
    EXPECT_EQ(FakeEngineOpenSearches(), 0);
  }
}

TEST_F(Exports, LargeRecordTakesTheSecondCall) {
  FakeEngineScript script;
  // Hit 2's record is too large for the first buffer and is fetched by a "get" call into a larger
  // one.
  script.big_hit = 2;
  Script(script);
  std::string reply = Submit("pg=q&q=cat");
  EXPECT_EQ(Titles(reply).size(), 10u);
  EXPECT_NE(reply.find("text=" + std::string(2000, 'x') + "\n"), std::string::npos);
  std::vector<std::string> calls = FakeEngineCalls();
  // The larger buffer serves the rest of the page: one second call only.
  int second_calls = 0;
  for (const std::string& call : calls) second_calls += call.rfind("get ", 0) == 0;
  EXPECT_EQ(second_calls, 1);

  script.big_fails_second_call = true;
  Script(script);
  reply = Submit("pg=q&q=cat");
  EXPECT_EQ(Titles(reply), (std::vector<std::string>{"Title 0", "Title 1"}));
  // When that second call fails, the listing stops after the two earlier records. The last 16
  // characters are the error line.
  EXPECT_EQ(reply.substr(reply.size() - 16), "error=-536608237");
}

TEST_F(Exports, HitWordsGrowTheArrayOnce) {
  // Nine words. The first hit-words call has room for seven, so the array is grown once, to
  // exactly nine.
  std::string reply = Submit("pg=q&q=a b c d e f g h zzz&fmt=");
  EXPECT_EQ(reply.substr(0, reply.find("\n\n") + 2),
            "docs=1 10 57\nterm=y 1 a\nterm=y 2 b\nterm=y 3 c\nterm=y 4 d\nterm=y 5 e\n"
            "term=y 6 f\nterm=y 7 g\nterm=y 8 h\nterm=n 9 zzz\n\n");
  std::vector<std::string> words;
  for (const std::string& call : FakeEngineCalls())
    if (call.rfind("words", 0) == 0) words.push_back(call);
  EXPECT_EQ(words, (std::vector<std::string>{"words 7", "words 9"}));
}

TEST_F(Exports, HitWordFailuresKeepTheSearch) {
  struct Case {
    uint32_t engine;
    const char* reply;
  };
  // A failure of the hit words is reported after the count line, yet the search stays open and
  // paging still returns records.
  const Case kCases[] = {{6, "docs=1 10 57\nerror=-536608256"},
                         {8, "docs=1 10 57\nerror=-536608237"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.engine);
    FakeEngineScript script;
    script.hit_words_result = c.engine;
    Script(script);
    EXPECT_EQ(Take(startSearch("pg=q&q=cat", 10)), c.reply);
    EXPECT_EQ(Titles(Take(getNextResult(2))), (std::vector<std::string>{"Title 0", "Title 1"}));
    endSearch();
  }
}

TEST_F(Exports, EndFailuresOfOneShotQueries) {
  struct Case {
    uint32_t engine;
    const char* ending;
  };
  const Case kCases[] = {{6, "error=-536608256"},
                         {0xE0040200, "error=-536608256"},
                         {0xE0040203, "error=-536608253"},
                         {99, "error=-536608237"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.engine);
    FakeEngineScript script;
    script.end_result = c.engine;
    Script(script);
    std::string reply = Submit("pg=q&q=cat");
    EXPECT_EQ(Titles(reply).size(), 10u);
    // The end failure comes after the blank line that closes the tenth record.
    EXPECT_EQ(reply.substr(reply.size() - std::string(c.ending).size() - 2), std::string("\n\n") + c.ending);
  }
}

TEST_F(Exports, FetchesThreeAtATime) {
  EXPECT_EQ(Take(startSearch("pg=q&q=cat", 10)), "docs=1 10 57\nterm=y 1 cat\n");
  const std::vector<std::vector<std::string>> kExpected = {
      {"Title 0", "Title 1", "Title 2"},
      {"Title 3", "Title 4", "Title 5"},
      {"Title 6", "Title 7", "Title 8"},
      {"Title 9"},
      {},
      {}};
  // Ten hits in batches of three: 3, 3, 3, 1, and then empty replies for as long as the search
  // stays open.
  for (const auto& expected : kExpected) EXPECT_EQ(Titles(Take(getNextResult(3))), expected);
  EXPECT_EQ(Take(getNextResult(3)), "");
  endSearch();
  EXPECT_EQ(FakeEngineOpenSearches(), 0);
}

TEST_F(Exports, FetchZeroAndAll) {
  Take(startSearch("pg=q&q=cat&stq=3", 10));
  // A batch of 0 returns nothing and does not advance. The -1 that follows returns the rest of the
  // page, hits 3 to 12.
  EXPECT_EQ(Take(getNextResult(0)), "");
  std::vector<std::string> rest = Titles(Take(getNextResult(-1)));
  ASSERT_EQ(rest.size(), 10u);
  EXPECT_EQ(rest.front(), "Title 3");
  EXPECT_EQ(rest.back(), "Title 12");
  endSearch();
}

TEST_F(Exports, FetchStopsAtAFailure) {
  FakeEngineScript script;
  script.fail_at_hit = 4;
  script.fail_code = 8;
  Script(script);
  Take(startSearch("pg=q&q=cat", 10));
  EXPECT_EQ(Titles(Take(getNextResult(3))).size(), 3u);
  std::string reply = Take(getNextResult(3));
  EXPECT_EQ(Titles(reply), (std::vector<std::string>{"Title 3"}));
  // The batch that meets the failure keeps the records before it and ends with the error line.
  EXPECT_EQ(reply.substr(reply.size() - 17), "\nerror=-536608233");
  // The failed hit is passed over.
  EXPECT_EQ(Titles(Take(getNextResult(1))), (std::vector<std::string>{"Title 5"}));
  endSearch();
}

TEST_F(Exports, NoOpenSearch) {
  char* reply = getNextResult(5);
  // Without an open search the reply is an empty string rather than null. Calling endSearch twice
  // and freeing null are both harmless, and none of them reaches the engine.
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply[0], '\0');
  jclientFree(reply);
  endSearch();
  endSearch();
  jclientFree(nullptr);
  EXPECT_TRUE(FakeEngineCalls().empty());
}

// Runs submitQuery on another thread; the future is ready once it returned.
std::future<std::string> SubmitElsewhere(std::atomic<bool>* started) {
  return std::async(std::launch::async, [started] {
    // Set just before Submit, so once the flag is seen the thread is about to call submitQuery or
    // is already inside it.
    started->store(true);
    return Submit("pg=q&q=other");
  });
}

TEST_F(Exports, OpenSearchHoldsOtherThreadsOff) {
  ASSERT_EQ(FirstLine(Take(startSearch("pg=q&q=mine", 10))), "docs=1 10 57");
  std::atomic<bool> started{false};
  std::future<std::string> other = SubmitElsewhere(&started);
  while (!started.load()) std::this_thread::yield();
  // Give the other thread every chance to run; it must wait all the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Titles(Take(getNextResult(2))).size(), 2u);
  // This thread may still query while it holds the search.
  EXPECT_EQ(FirstLine(Submit("pg=q&q=again")), "docs=1 10 57");
  EXPECT_EQ(Titles(Take(getNextResult(2))), (std::vector<std::string>{"Title 2", "Title 3"}));
  endSearch();
  EXPECT_EQ(FirstLine(other.get()), "docs=1 10 57");

  std::vector<std::string> starts;
  for (const std::string& call : FakeEngineCalls())
    if (call.rfind("start ", 0) == 0) starts.push_back(call);
  // The other thread's start comes last, after both of this thread's starts, so it waited for
  // endSearch.
  EXPECT_EQ(starts, (std::vector<std::string>{"start |mine", "start |again", "start |other"}));
}

TEST_F(Exports, FailedStartLeavesTheLockFree) {
  FakeEngineScript script;
  script.start_result = 110;
  Script(script);
  // A failed start keeps no hold, so another thread's query finishes within the timeout.
  EXPECT_EQ(Take(startSearch("pg=q&q=cat", 10)), "error=-536608231");
  Script(FakeEngineScript{});
  std::future<std::string> other =
      std::async(std::launch::async, [] { return Submit("pg=q&q=cat"); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(FirstLine(other.get()), "docs=1 10 57");
}

TEST_F(Exports, RestartEndsTheEarlierSearchAndKeepsOneHold) {
  Take(startSearch("pg=q&q=first", 10));
  // The second start ends the first engine search, leaving only one open and a single hold for one
  // endSearch to release.
  Take(startSearch("pg=q&q=second", 10));
  EXPECT_EQ(FakeEngineOpenSearches(), 1);
  EXPECT_EQ(Titles(Take(getNextResult(1))), (std::vector<std::string>{"Title 0"}));
  endSearch();
  EXPECT_EQ(FakeEngineOpenSearches(), 0);
  // One endSearch released everything: another thread gets through.
  std::future<std::string> other =
      std::async(std::launch::async, [] { return Submit("pg=q&q=cat"); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(FirstLine(other.get()), "docs=1 10 57");
}

TEST_F(Exports, FailedRestartReleasesBothHolds) {
  Take(startSearch("pg=q&q=first", 10));
  // A restart that fails in translation still ends the earlier search and releases both holds.
  EXPECT_EQ(Take(startSearch("pg=q&q=x&d0=nonsense", 10)), "error=-536608236");
  EXPECT_EQ(FakeEngineOpenSearches(), 0);
  EXPECT_EQ(Take(getNextResult(1)), "");
  std::future<std::string> other =
      std::async(std::launch::async, [] { return Submit("pg=q&q=cat"); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(FirstLine(other.get()), "docs=1 10 57");
}

TEST_F(Exports, DeInitDiscardsAnOpenSearch) {
  Take(startSearch("pg=q&q=cat", 10));
  jclientDeInit();
  EXPECT_EQ(FakeEngineOpenSearches(), 0);
  std::future<std::string> other =
      std::async(std::launch::async, [] { return Take(submitQuery("pg=q&q=cat", 10)); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // After deinit another thread is not blocked by the discarded search. It gets the same error as
  // any call made outside init.
  EXPECT_EQ(other.get(), "error=-536608237");
  // Initialised again so that TearDown's deinit is balanced.
  jclientInit();
}

TEST_F(Exports, DeInitEndsTheSearchAnotherThreadKeeps) {
  std::promise<void> opened, release;
  std::thread holder([&] {
    Take(startSearch("pg=q&q=cat", 10));
    opened.set_value();
    release.get_future().wait();
    endSearch();  // after deinit: nothing left to end
  });
  opened.get_future().wait();
  // Deinit runs from a third thread while the holder keeps its search open. It must finish and end
  // the engine search without waiting for the holder.
  std::future<void> deinit = std::async(std::launch::async, [] { jclientDeInit(); });
  ASSERT_EQ(deinit.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(FakeEngineOpenSearches(), 0);
  release.set_value();
  holder.join();
  jclientInit();
  EXPECT_EQ(FirstLine(Submit("pg=q&q=cat")), "docs=1 10 57");
}

TEST_F(Exports, ThreadEndingWithoutEndSearchFreesTheLock) {
  // The thread ends without calling endSearch. Its exit frees the lock and ends its engine search.
  std::thread([] { Take(startSearch("pg=q&q=cat", 10)); }).join();
  EXPECT_EQ(FakeEngineOpenSearches(), 0);
  std::future<std::string> other =
      std::async(std::launch::async, [] { return Submit("pg=q&q=dog"); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(FirstLine(other.get()), "docs=1 10 57");
  EXPECT_EQ(FirstLine(Submit("pg=q&q=cat")), "docs=1 10 57");
}

TEST_F(Exports, AgentNamesOfTheEnabledAgents) {
  // Agents are read at init, so the registry is written between deinit and init.
  jclientDeInit();
  const std::string library = TREVALO_TEST_HELPERS "/test_agent_ok.so";
  struct Agent {
    const char* key;
    uint32_t type;
    int enable;
  };
  const Agent kAgents[] = {{"A", 5, 1}, {"B", 6, 0}, {"C", 7, 1}};
  for (const Agent& a : kAgents) {
    std::string key = std::string(trvcmn::kAgentsKey) + "\\" + a.key;
    ASSERT_TRUE(SetRegValue(key.c_str(), "DLL", library));
    ASSERT_TRUE(SetRegValue(key.c_str(), "Type", a.type));
    ASSERT_TRUE(SetRegValue(key.c_str(), "Enable", a.enable));
  }
  jclientInit();
  // The disabled agent B is left out. A and C both report the helper library's name, each with its
  // own type as the id.
  EXPECT_EQ(Take(getAgentNames()), "name=Test Agent\nid=5\nname=Test Agent\nid=7\n");
}

TEST_F(Exports, ShowIndexerRestoresTheIndexerWindow) {
  // showIndexer looks for a window with this title. It must leave the minimised state and become
  // the foreground window.
  platform::HWND indexer = platform::CreateWindow("Trevalo Search Lindor 97 Indexer", {});
  ASSERT_NE(indexer, nullptr);
  platform::HWND other = platform::CreateWindow("Something else", {});
  platform::ShowWindow(indexer, platform::SW_MINIMIZE);
  platform::SetForegroundWindow(other);
  ASSERT_TRUE(platform::IsIconic(indexer));
  showIndexer();
  EXPECT_FALSE(platform::IsIconic(indexer));
  EXPECT_EQ(platform::GetForegroundWindow(), indexer);
  platform::DestroyWindow(other);
  platform::DestroyWindow(indexer);
}

TEST(Lifecycle, CallsOutsideInitAnswerAnError) {
  FakeEngineReset(FakeEngineScript{});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before init" : "after deinit");
    // Every export that returns a reply gives the same error outside init. The void exports just
    // return.
    EXPECT_EQ(Take(submitQuery("pg=q&q=cat", 10)), "error=-536608237");
    EXPECT_EQ(Take(startSearch("pg=q&q=cat", 10)), "error=-536608237");
    EXPECT_EQ(Take(getNextResult(3)), "error=-536608237");
    EXPECT_EQ(Take(getAgentNames()), "error=-536608237");
    EXPECT_EQ(Take(runApp(1, "0000000000000000")), "error=-536608237");
    endSearch();
    showIndexer();
    if (round == 0) {
      jclientInit();
      jclientInit();  // a second init changes nothing
      EXPECT_EQ(FirstLine(Take(submitQuery("pg=q&q=cat", 10))), "docs=1 10 57");
      jclientDeInit();
      jclientDeInit();
    }
  }
  // Only the one query inside init..deinit reached the engine.
  std::vector<std::string> starts;
  for (const std::string& call : FakeEngineCalls())
    if (call.rfind("start ", 0) == 0) starts.push_back(call);
  // Only the single query made between init and deinit reached the engine. The repeated init and
  // deinit added no calls.
  EXPECT_EQ(starts, std::vector<std::string>{"start |cat"});
}

}  // namespace
