// Searches over a collection large enough that the matcher passes over
// documents that cannot reach a page: totals (up to the threshold above
// which they are estimated) and hit word counts must still be exact, and
// hits of equal weight must keep the newest-first order on every page,
// wherever a page starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index_fixture.h"
#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"

namespace {

using trvidx::IndexDocument;
using trvidx_test::AllHits;
using trvidx_test::Hit;
using trvidx_test::Noon;
using trvidx_test::TempIndex;

constexpr int kDocs = 600;

// The words of document i: each appears in a fixed share of the documents,
// so the expected counts follow from i alone.
std::string Body(int i) {
  std::string body;
  if (i % 2 == 0) body += " alpha";
  if (i % 3 == 0) body += " beta";
  if (i % 5 == 0) body += " gamma";
  if (i % 11 == 0) body += " alphabet";
  if (i % 7 == 0) body += " delta epsilon";
  if (i % 7 == 3) body += " epsilon delta";
  // Lengths differ, so that weights do.
  for (int k = 0; k < i % 17; ++k) body += " filler";
  return body;
}

class LargeResultTest : public trvidx_test::IndexedSuite<LargeResultTest> {
 public:
  static std::vector<IndexDocument> Documents() {
    std::vector<IndexDocument> docs;
    for (int i = 0; i < kDocs; ++i) {
      IndexDocument d;
      d.handle = "h" + std::to_string(i);
      d.title = "d" + std::to_string(i);
      d.date = Noon(2001, 1, 1) + (i * 7919 % kDocs) * 86400;
      d.body = Body(i);
      docs.push_back(std::move(d));
    }
    return docs;
  }
};

struct TotalCase {
  const char* query;
  const char* ranking;
  bool (*matches)(int i);
};

constexpr TotalCase kTotalCases[] = {
    {"", "alpha", [](int i) { return i % 2 == 0; }},
    {"", "alpha beta", [](int i) { return i % 2 == 0 || i % 3 == 0; }},
    {"", "alpha beta gamma", [](int i) { return i % 2 == 0 || i % 3 == 0 || i % 5 == 0; }},
    {"", "alph* gamma", [](int i) { return i % 2 == 0 || i % 11 == 0 || i % 5 == 0; }},
    {"", "gamma alpha gamma", [](int i) { return i % 2 == 0 || i % 5 == 0; }},
    {"", "alpha nosuchword", [](int i) { return i % 2 == 0; }},
    {"", "\"delta epsilon\" beta", [](int i) { return i % 7 == 0 || i % 3 == 0; }},
    {"beta", "alpha gamma", [](int i) { return i % 3 == 0; }},
    {"alpha | gamma", "beta", [](int i) { return i % 2 == 0 || i % 5 == 0; }},
    {"!alpha", "beta gamma", [](int i) { return i % 2 != 0; }},
    {"delta ~ epsilon", "", [](int i) { return i % 7 == 0 || i % 7 == 3; }},
};

TEST_F(LargeResultTest, TotalsAreExact) {
  for (const TotalCase& c : kTotalCases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.ranking);
    unsigned long expected = 0;
    for (int i = 0; i < kDocs; ++i) expected += c.matches(i) ? 1 : 0;
    void* search = nullptr;
    unsigned long total = 0;
    ASSERT_EQ(IdxStartSearch(&search, c.query, c.ranking, &total), 0u);
    EXPECT_EQ(total, expected);
    // Every counted hit can be read, and none more.
    EXPECT_EQ(AllHits(search, total).size(), expected);
    std::vector<unsigned char> buffer(512);
    unsigned long needed = 0;
    EXPECT_EQ(IdxGetAtSearchResult(total, search, reinterpret_cast<PTVSEARCHRESULT*>(buffer.data()),
                                   buffer.size(), &needed),
              259u);
    EXPECT_EQ(IdxEndSearch(search), 0u);
  }
}

TEST_F(LargeResultTest, HitWordsAreExact) {
  struct Word {
    const char* word;
    bool (*holds)(int i);
  };
  const Word words[] = {
      {"alpha", [](int i) { return i % 2 == 0; }},
      {"beta", [](int i) { return i % 3 == 0; }},
      {"alph*", [](int i) { return i % 2 == 0 || i % 11 == 0; }},
      {"delta epsilon", [](int i) { return i % 7 == 0; }},
  };
  const char* kFilters[] = {"", "gamma", "!beta"};
  auto passes = [](const std::string& filter, int i) {
    return filter.empty() || (filter == "gamma" ? i % 5 == 0 : i % 3 != 0);
  };
  for (const char* filter : kFilters) {
    SCOPED_TRACE(filter);
    void* search = nullptr;
    unsigned long total = 0;
    ASSERT_EQ(IdxStartSearch(&search, filter, "alpha beta alph* \"delta epsilon\"", &total), 0u);
    IDXHITWORDSSTRUCT got[4];
    int count = 0;
    ASSERT_EQ(IdxSearchEnumHitWords(search, got, 4, &count), 0u);
    ASSERT_EQ(count, 4);
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE(words[w].word);
      int expected = 0;
      for (int i = 0; i < kDocs; ++i) expected += passes(filter, i) && words[w].holds(i) ? 1 : 0;
      EXPECT_EQ(got[w].word, words[w].word);
      EXPECT_EQ(got[w].hits, expected);
    }
    EXPECT_EQ(IdxEndSearch(search), 0u);
  }
}

// Above 1,000 hits a total is Xapian's estimate: never below the threshold
// (so every hit the client lists exists) nor above what the query can
// match; at or below it the total is exact however large the collection.
class TotalThresholdTest : public trvidx_test::IndexedSuite<TotalThresholdTest> {
 public:
  static constexpr int kDocs = 3000;
  static std::vector<IndexDocument> Documents() {
    std::vector<IndexDocument> docs;
    for (int i = 0; i < kDocs; ++i) {
      IndexDocument d;
      d.handle = "t" + std::to_string(i);
      d.title = "t" + std::to_string(i);
      d.date = Noon(2001, 1, 1) + (i % 365) * 86400;
      if (i % 2 == 0) d.body += " common";
      if (i % 3 == 0) d.body += " often";
      if (i % 7 == 0) d.body += " some";
      if (i % 10 == 0) d.body += " rare";
      for (int k = 0; k < i % 13; ++k) d.body += " filler";
      docs.push_back(std::move(d));
    }
    return docs;
  }
};

TEST_F(TotalThresholdTest, ExactUpToTheThresholdEstimatedWithinBoundsAbove) {
  struct Case {
    const char* query;
    const char* ranking;
    bool (*matches)(int i);
    unsigned long most;  // the most the query could match, from its words' counts
  };
  const Case cases[] = {
      {"", "common", [](int i) { return i % 2 == 0; }, 1500},
      {"", "common often", [](int i) { return i % 2 == 0 || i % 3 == 0; }, 2500},
      {"common | often", "rare", [](int i) { return i % 2 == 0 || i % 3 == 0; }, 2500},
      {"", "rare some", [](int i) { return i % 10 == 0 || i % 7 == 0; }, 729},
      {"common & often", "some", [](int i) { return i % 6 == 0; }, 500},
      {"", "\"often some\" common", [](int i) { return i % 2 == 0 || i % 21 == 0; }, 1643},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.ranking);
    unsigned long expected = 0;
    for (int i = 0; i < kDocs; ++i) expected += c.matches(i) ? 1 : 0;
    void* search = nullptr;
    unsigned long total = 0;
    ASSERT_EQ(IdxStartSearch(&search, c.query, c.ranking, &total), 0u);
    if (expected <= 1000) {
      EXPECT_EQ(total, expected);
    } else {
      EXPECT_GE(total, 1000u);
      EXPECT_LE(total, c.most);
    }
    // Every hit the client can list is there.
    EXPECT_EQ(AllHits(search, std::min(total, 200ul)).size(), std::min(expected, 200ul));
    EXPECT_EQ(IdxEndSearch(search), 0u);
  }
}

// Titles of the hits from first on, at most count, read in order.
std::vector<std::string> Titles(void* search, unsigned long first, unsigned long count) {
  std::vector<std::string> titles;
  std::vector<unsigned char> buffer(512);
  for (unsigned long i = first; i < first + count; ++i) {
    unsigned long needed = 0;
    auto* record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
    uint32_t rc = IdxGetAtSearchResult(i, search, record, buffer.size(), &needed);
    if (rc == 259) break;
    EXPECT_EQ(rc, 0u) << "hit " << i;
    if (rc != 0) break;
    titles.push_back(trvidx_test::Decode(record).title);
  }
  return titles;
}

class TiedWeightsTest : public ::testing::Test {
 protected:
  // Pairs of documents with the same weight for "kiwi" (same body length):
  // group g has 30 + g fillers, so lower groups weigh more (BM25 weighs all
  // documents below half the mean length alike, so none is that short). The later written of
  // a pair is the newer, except in group 0, whose pair share a day and so
  // come in the order of their handles, the reverse of the order they were
  // written in. With runs of two, some windows end between runs and some
  // cut one.
  static constexpr int kGroups = 46;
  static constexpr int kPerGroup = 2;

  void SetUp() override {
    std::vector<IndexDocument> docs;
    for (int n = 0; n < kGroups * kPerGroup; ++n) {
      int group = n % kGroups, member = n / kGroups;
      IndexDocument d;
      d.handle = "h" + std::to_string(kGroups * kPerGroup - n);
      d.title = "g" + std::to_string(group) + "m" + std::to_string(member);
      d.date = Noon(2010, 1, 1) + static_cast<int64_t>(group == 0 ? 0 : member) * 86400;
      d.body = "kiwi";
      for (int k = 0; k < 30 + group; ++k) d.body += " filler";
      written_.push_back({group, d.date, d.handle, d.title});
      docs.push_back(std::move(d));
    }
    index_.Write(docs);
    ASSERT_FALSE(HasFatalFailure());
    expected_.clear();
    std::vector<Written> order = written_;
    std::stable_sort(order.begin(), order.end(), [](const Written& a, const Written& b) {
      if (a.group != b.group) return a.group < b.group;
      return a.date != b.date ? a.date > b.date : a.handle < b.handle;
    });
    for (const Written& w : order) expected_.push_back(w.title);
  }

  struct Written {
    int group;
    int64_t date;
    std::string handle;
    std::string title;
  };
  TempIndex index_;
  std::vector<Written> written_;
  std::vector<std::string> expected_;
};

TEST_F(TiedWeightsTest, OrderIsByWeightThenNewestOnEveryPage) {
  const unsigned long size = expected_.size();
  // Pages starting inside, at and beside the edges of runs of equal weight
  // (every 2 hits) and of fetch windows.
  constexpr unsigned long kStarts[] = {0, 1, 2, 9, 10, 11, 19, 20, 21, 30, 45, 46, 47, 69, 80, 91};
  constexpr unsigned long kLengths[] = {1, 10, 35};
  for (unsigned long first : kStarts) {
    for (unsigned long length : kLengths) {
      SCOPED_TRACE("first " + std::to_string(first) + ", length " + std::to_string(length));
      void* search = nullptr;
      unsigned long total = 0;
      ASSERT_EQ(IdxStartSearch(&search, "", "kiwi", &total), 0u);
      ASSERT_EQ(total, size);
      unsigned long last = std::min(first + length, size);
      std::vector<std::string> want(expected_.begin() + first, expected_.begin() + last);
      EXPECT_EQ(Titles(search, first, length), want);
      EXPECT_EQ(IdxEndSearch(search), 0u);
    }
  }
}

TEST_F(TiedWeightsTest, ReadingOnThroughGrowingWindowsKeepsTheOrder) {
  for (const char* query : {"", "kiwi", "filler | kiwi"}) {
    SCOPED_TRACE(query);
    void* search = nullptr;
    unsigned long total = 0;
    ASSERT_EQ(IdxStartSearch(&search, query, "kiwi", &total), 0u);
    ASSERT_EQ(total, expected_.size());
    EXPECT_EQ(Titles(search, 0, total), expected_);
    EXPECT_EQ(IdxEndSearch(search), 0u);
  }
}

}  // namespace
