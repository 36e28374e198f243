// Extraction from hostile documents: each finishes in time linear in its
// size, and a budget that ran out stops it early.
#include "extract.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using trvfiles::Budget;
using trvfiles::Extracted;

std::string Repeat(std::string_view piece, size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) s.append(piece);
  return s;
}

TEST(ExtractHtmlTest, HeadingsGiveTheTitleWhateverTheirNesting) {
  struct Case {
    const char* name;
    std::string html;
    std::string title;
  };
  const Case kCases[] = {
      {"first heading", "<body><h1>Real <b>Title</b></h1><h1>Later</h1>", "Real Title"},
      {"empty heading skipped", "<h1> </h1><p>x</p><h1>Second &amp; last</h1>", "Second & last"},
      {"unclosed heading runs to the end", "<h1>Open heading", "Open heading"},
      // Each unclosed heading once searched the rest of the document for
      // its end and extracted it again: exponential in their number, and
      // a stack overflow for many.
      {"30 bare headings", Repeat("<h1>", 30), ""},
      {"200000 bare headings", Repeat("<h1>", 200000), ""},
      {"200000 nested headings", Repeat("<h1>x", 200000), Repeat("x ", 199999) + "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Extracted out;
    trvfiles::ExtractHtml(c.html, &out);
    EXPECT_EQ(out.title, c.title);
  }
}

// Text that other parsers once searched to its end from every candidate.
TEST(ExtractTest, PathologicalTextIsReadInLinearTime) {
  const std::string ampersands = Repeat("&", 4 << 20);
  EXPECT_EQ(trvfiles::DecodeEntities(ampersands), ampersands);
  EXPECT_EQ(trvfiles::XmlText(Repeat("<w:p>&", 500000)).size(), 2 * 500000 - 1);
}

TEST(BudgetTest, AnExhaustedBudgetStopsEveryExtractorAndSaysWhy) {
  const std::string big = Repeat("<p>word &amp; word</p>\n", 200000);
  bool cancel = false;
  Budget past(Budget::Clock::now() - std::chrono::seconds(1), [](void* flag) -> int {
    return *static_cast<bool*>(flag);
  }, &cancel);
  Extracted out;
  trvfiles::ExtractHtml(big, &out, &past);
  EXPECT_LT(out.text.size(), big.size() / 4);
  EXPECT_TRUE(past.Exhausted());
  EXPECT_EQ(past.Why(), Budget::Stop::kTimedOut);

  cancel = true;
  Budget called_off(Budget::Clock::now() + std::chrono::hours(1), [](void* flag) -> int {
    return *static_cast<bool*>(flag);
  }, &cancel);
  EXPECT_LT(trvfiles::XmlText(big, &called_off).size(), big.size() / 4);
  EXPECT_EQ(called_off.Why(), Budget::Stop::kCancelled);

  Budget ample(Budget::Clock::now() + std::chrono::hours(1));
  Extracted full;
  trvfiles::ExtractMarkdown(big, &full, &ample);
  EXPECT_EQ(full.text, big);
  EXPECT_FALSE(ample.Exhausted());
}

}  // namespace
