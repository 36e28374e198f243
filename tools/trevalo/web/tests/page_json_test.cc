/*
 * Checks the conversions the search page's JSON layer performs. RequestFromParams turns form
 * parameters into a request line and a page size, or refuses them with an error text.
 * SearchReplyJson turns the service's reply records into JSON, with each hit's text split into
 * spans whose matched words are flagged. AgentsJson turns name/id line pairs into an array.
 */
#include "page_json.h"

#include <gtest/gtest.h>

#include <string>

namespace trevalo {
namespace {

using nlohmann::json;

// With page 3 and size 20 the expected request has stq=40, that is (3 - 1) × 20 records skipped.
// Without a size the expected size is 10. An "advanced" parameter switches pg=q to pg=a and is the
// only case where "rank" becomes r=.
TEST(PageJson, RequestsFromTheFormsParameters) {
  struct Case {
    PageParams params;
    const char* request;
    int size;
  };
  // Spaces and a lone & inside q pass through unescaped. In the refusals below, q text that would
  // add its own key=value pair is rejected.
  const Case kCases[] = {
      {{{"q", "apple pie"}}, "pg=q&q=apple pie", 10},
      {{{"q", "x"}, {"in", "docs"}, {"page", "3"}, {"size", "20"}}, "pg=q&q=x&what=docs&stq=40", 20},
      {{{"q", "a & b"}, {"advanced", "1"}, {"rank", "b"}}, "pg=a&q=a & b&r=b", 10},
      // Ranking words belong to the advanced form only.
      {{{"q", "a"}, {"rank", "b"}}, "pg=q&q=a", 10},
      {{{"q", "x"}, {"from", "2020-01-05"}, {"to", "2020-01-08"}}, "pg=q&q=x&d0=2020-01-05&d1=2020-01-08", 10},
      // UTF-8 from the page, CP1252 to the library.
      {{{"q", "caf\xC3\xA9"}}, "pg=q&q=caf\xE9", 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request);
    std::string request, error;
    int size = 0;
    ASSERT_TRUE(RequestFromParams(c.params, &request, &size, &error)) << error;
    EXPECT_EQ(request, c.request);
    EXPECT_EQ(size, c.size);
  }
}

// Each case lacks something a request needs or goes past a limit. With the default size of 10,
// page 30 would begin at hit 291, past the 200-hit limit the comment names.
TEST(PageJson, RefusesParametersThatCannotBeSearched) {
  const PageParams kBad[] = {
      {},
      {{"q", "x"}, {"size", "0"}},
      {{"q", "x"}, {"page", "2x"}},
      {{"q", "x"}, {"in", "web"}},
      {{"q", "x&what=mail"}},           // would change the request
      {{"q", "\xD0\xB6"}},              // no CP1252 form
      {{"q", "\xFF"}},                  // not UTF-8
      {{"q", "x"}, {"page", "30"}},     // past the 200th hit
  };
  for (const PageParams& params : kBad) {
    std::string request, error;
    int size = 0;
    EXPECT_FALSE(RequestFromParams(params, &request, &size, &error)) << request;
    // A refusal must come with a reason as well as a false result.
    EXPECT_FALSE(error.empty());
  }
}

TEST(PageJson, SearchReplies) {
  // From the docs line the test expects total 57 (its third number). Term lines give the found
  // flag y/n, the hit count and the word. A blank line ends each record, and the location arrives
  // in CP1252 and is expected back in UTF-8.
  const std::string reply =
      "docs=1 2 57\nterm=y 12 apple\nterm=n 0 zebra\n\n"
      "title=Apple pie\ntext=an apple a day\nauthor=\nsubject=\nlocation=/d/caf\xE9.md\nrank=100\n"
      "date=2/1/98\nobjectidlen=4\nobjectid=00AB\n\n"
      "title=\ntext=no words\nauthor=\nsubject=\nlocation=/d/x\nrank=50\ndate=\nobjectidlen=2\nobjectid=01\n\n"
      "error=-536608237";
  // The finder receives a hit's text and the query's words and returns (offset, length) spans.
  // Here it marks the first "apple", which the expected text array splits into "an ", the marked
  // word and " a day".
  auto find = [](std::string_view text, const std::vector<std::string>& words) {
    EXPECT_EQ(words, (std::vector<std::string>{"apple", "zebra"}));
    std::vector<std::pair<size_t, size_t>> spans;
    if (size_t at = text.find("apple"); at != std::string_view::npos) spans.emplace_back(at, 5);
    return spans;
  };
  json out = SearchReplyJson(reply, find);
  EXPECT_EQ(out["total"], 57);
  EXPECT_EQ(out["words"], json::parse(R"([{"word":"apple","hits":12,"found":true},
                                          {"word":"zebra","hits":0,"found":false}])"));
  ASSERT_EQ(out["hits"].size(), 2u);
  EXPECT_EQ(out["hits"][0]["text"], json::parse(R"([{"t":"an "},{"t":"apple","hit":true},{"t":" a day"}])"));
  EXPECT_EQ(out["hits"][0]["location"], "/d/caf\xC3\xA9.md");
  EXPECT_EQ(out["hits"][0]["object"], "00AB");
  EXPECT_EQ(out["hits"][1]["text"], json::parse(R"([{"t":"no words"}])"));
  EXPECT_EQ(out["error"]["code"], -536608237);
  // Further records of a search: no count line, no error.
  json more = SearchReplyJson("title=t\ntext=x\nobjectid=02\n\n", nullptr);
  EXPECT_FALSE(more.contains("total"));
  EXPECT_FALSE(more.contains("error"));
  EXPECT_EQ(more["hits"].size(), 1u);
}

TEST(PageJson, Agents) {
  // Each name line is paired with the id line after it, and ids come out as numbers. Empty input
  // gives an empty array, not null.
  EXPECT_EQ(AgentsJson("name=Documents\nid=0\nname=Mail\nid=1\n"),
            json::parse(R"([{"name":"Documents","id":0},{"name":"Mail","id":1}])"));
  EXPECT_EQ(AgentsJson(""), json::array());
}

}  // namespace
}  // namespace trevalo
