#include "request.h"

#include <gtest/gtest.h>

#include <string_view>

namespace jclient {
namespace {

struct ValueCase {
  std::string_view request;
  std::string_view key;
  std::string_view value;
};

constexpr ValueCase kValueCases[] = {
    {"pg=q&q=cat dog&what=docs", "&q=", "cat dog"},
    {"pg=q&q=cat dog&what=docs", "&what=", "docs"},
    // "&x=" is no key: it stays inside the value.
    {"pg=q&q=cat dog&x=1&what=docs", "&q=", "cat dog&x=1"},
    {"pg=q&q=a&lang=de&r=b", "&q=", "a"},
    {"pg=q&q=a&debug=1", "&q=", "a"},
    {"pg=q&q=a&dp=1", "&q=", "a"},
    {"pg=q&q=a", "&stq=", ""},
    {"pg=q&stq=&q=a", "&stq=", ""},
    // First occurrence only; exact case.
    {"pg=q&q=one&q=two", "&q=", "one"},
    {"pg=q&Q=upper&q=lower", "&q=", "lower"},
    // No decoding, no trimming.
    {"pg=q&q= a+b%20c ", "&q=", " a+b%20c "},
    {"&fmt=n", "&fmt=", "n"},
};

TEST(RequestValue, RunsToTheNextKey) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(RequestValue(c.request, c.key), c.value);
  }
}

TEST(TrimRequest, DropsWhiteSpaceThenOneQuestionMark) {
  EXPECT_EQ(TrimRequest("?pg=q"), "pg=q");
  EXPECT_EQ(TrimRequest(" \t\r\npg=q"), "pg=q");
  EXPECT_EQ(TrimRequest("  ?pg=q"), "pg=q");
  EXPECT_EQ(TrimRequest("??pg=q"), "?pg=q");
  EXPECT_EQ(TrimRequest("? pg=q"), " pg=q");
  EXPECT_EQ(TrimRequest("PG=Q"), "PG=Q");
  EXPECT_EQ(TrimRequest(""), "");
}

TEST(ClampPageSize, OutOfRangeBecomesTheLargestPage) {
  constexpr int kCases[][2] = {{-1, 200}, {500, 200}, {201, 200}, {0, 0}, {10, 10}, {200, 200}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(ClampPageSize(c[0]), c[1]);
  }
}

struct StartCase {
  std::string_view value;
  int start;
};

constexpr StartCase kStartCases[] = {
    {"20", 20},   {"-5", 0},  {"999", 200}, {"abc", 0},     {"  +7", 7},
    {"12abc", 12}, {"", 0},   {"200", 200}, {"201", 200},
    // Would overflow an int: saturates instead of wrapping round.
    {"99999999999999999999", 200}, {"-99999999999999999999", 0},
};

TEST(ParseStart, LeadingNumberWithinThePageLimit) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseStart(c.value), c.start);
  }
}

struct JoinCase {
  std::string_view text;
  std::string_view joined;
};

constexpr JoinCase kJoinCases[] = {
    {"cat dog", "(cat OR dog)"},
    {"cat", "(cat)"},
    {"   ", "   "},
    {"", ""},
    {"  cat   dog  ", "(cat OR dog)"},
    {"\"big cat\" dog", "(\"big cat\" OR dog)"},
    {"cat \"big dog\"", "(cat OR \"big dog\")"},
    // A quote straight after a word starts a phrase of its own.
    {"cat\"big dog\"", "(cat OR \"big dog\")"},
    {"\"big cat\"dog", "(\"big cat\" OR dog)"},
    // An unclosed phrase runs to the end and is still bracketed.
    {"cat \"big dog", "(cat OR \"big dog)"},
    // Only the space separates; tabs are word characters here.
    {"a\tb", "(a\tb)"},
};

TEST(OrJoin, JoinsWordsAndPhrases) {
  const OrJoinWords words{" OR ", "(", ")"};
  for (const JoinCase& c : kJoinCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OrJoin(c.text, words), c.joined);
  }
}

TEST(OrJoin, UsesTheGivenWords) {
  EXPECT_EQ(OrJoin("a b", OrJoinWords{" ODER ", "[", "]"}), "[a ODER b]");
}

}  // namespace
}  // namespace jclient
