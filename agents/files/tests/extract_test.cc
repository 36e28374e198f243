// The extractors, a table of documents per kind; and hostile documents:
// each finishes in time linear in its size, and a budget that ran out stops
// it early. Office documents as whole files go through the agent
// (files_agent_test.cc); here their XML parts.
#include "extract.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace {

using trvfiles::Budget;
using trvfiles::Extracted;
using trvfiles::Kind;

// A document and the properties an extractor should find in it.
struct PropertyCase {
  // Shown by SCOPED_TRACE, so a failure names its case.
  const char* name;
  std::string_view document;
  std::string_view title;
  // Author and subject default to empty, so a case lists only the properties its document has.
  std::string_view author = "";
  std::string_view subject = "";
};

void ExpectProperties(const PropertyCase& c, const Extracted& out) {
  EXPECT_EQ(out.title, c.title);
  EXPECT_EQ(out.author, c.author);
  EXPECT_EQ(out.subject, c.subject);
}

// kWhole is for extractors whose text is the document unchanged (Markdown, RST). kUnchecked is for
// those whose text differs from it (HTML, office metadata).
enum class Text { kWhole, kUnchecked };

// Runs each case through an extractor; kWhole: its text is the document.
void ExpectCases(std::span<const PropertyCase> cases, void (*extract)(std::string_view, Extracted*),
                 Text text) {
  for (const PropertyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Extracted out;
    extract(c.document, &out);
    ExpectProperties(c, out);
    if (text == Text::kWhole) {
      EXPECT_EQ(out.text, c.document);
    }
  }
}

// Extensions are passed lower-case, as ExtensionOf yields them. A numeric extension counts as
// plain text; "doc" and the empty extension are unknown.
TEST(KindOfExtensionTest, NamesEachKind) {
  constexpr std::pair<std::string_view, Kind> kCases[] = {
      {"txt", Kind::kPlain},     {"cc", Kind::kPlain},      {"8", Kind::kPlain},
      {"md", Kind::kMarkdown},   {"markdown", Kind::kMarkdown}, {"rst", Kind::kRst},
      {"rest", Kind::kRst},      {"html", Kind::kHtml},     {"htm", Kind::kHtml},
      {"xhtml", Kind::kHtml},    {"pdf", Kind::kPdf},       {"docx", Kind::kOffice},
      {"pptx", Kind::kOffice},   {"xlsx", Kind::kOffice},   {"odt", Kind::kOffice},
      {"odp", Kind::kOffice},    {"ods", Kind::kOffice},    {"png", Kind::kUnknown},
      {"doc", Kind::kUnknown},   {"", Kind::kUnknown},
  };
  for (const auto& [extension, kind] : kCases) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(trvfiles::KindOfExtension(extension), kind);
  }
}

TEST(ExtractPlainTest, TextAsItStandsAndNoProperties) {
  Extracted out;
  trvfiles::ExtractPlain("int main() {\n  return 0;\n}\n", &out);
  EXPECT_EQ(out.text, "int main() {\n  return 0;\n}\n");
  // Plain text has no properties of its own; in the agent, the title then falls back to the file
  // name.
  ExpectProperties({"plain", "", ""}, out);
}

TEST(ExtractMarkdownTest, TitleFromHeadingOrFrontMatter) {
  // In headings, runs of blanks collapse ("Markdown  Title" gives "Markdown Title") and closing
  // hashes are dropped. A heading needs one to six hashes and a blank after them. Underlined
  // titles count, and lines inside a fence are skipped. Front matter gives title, author and, from
  // description, the subject; without a title there, the first heading gives it.
  const PropertyCase kCases[] = {
      {"heading after a paragraph", "Intro\n\n# Markdown  Title\n\nBody\n", "Markdown Title"},
      {"closing hashes dropped", "## Second level ##\n", "Second level"},
      {"seven hashes are no heading", "####### deep\n", ""},
      {"no blank after the hashes", "#hashtag\n", ""},
      {"underlined with =", "Setext Title\n============\n", "Setext Title"},
      {"underlined with -", "Lesser\n---\n", "Lesser"},
      {"headings in a fence skipped", "```\n# code comment\n```\n# Real\n", "Real"},
      {"front matter", "---\ntitle: \"Front\"\nauthor: Ann\ndescription: About it\n---\n# Later\n",
       "Front", "Ann", "About it"},
      {"front matter without a title", "---\nauthor: Ann\n---\n# Heading\n", "Heading", "Ann"},
  };
  ExpectCases(
      kCases, [](std::string_view d, Extracted* out) { trvfiles::ExtractMarkdown(d, out); },
      Text::kWhole);
}

TEST(ExtractRstTest, TitleFromTheFirstUnderlinedLine) {
  // The underline must be at least as long as the title: "Title" has 5 characters but "---" only
  // 3, so there is no title. Lines starting ".." and lines of adornment alone are never titles.
  const PropertyCase kCases[] = {
      {"over- and underlined", "=======\nRST Doc\n=======\n\nBody.\n", "RST Doc"},
      {"underlined", "Intro line\n\nSection\n-------\n", "Section"},
      {"underline shorter than the title", "Title\n---\n", ""},
      {"a comment is no title", ".. note\n-------\n", ""},
      {"an adornment line is no title", "=====\n=====\n\nText\n", ""},
  };
  ExpectCases(
      kCases, [](std::string_view d, Extracted* out) { trvfiles::ExtractRst(d, out); },
      Text::kWhole);
}

TEST(ExtractHtmlTest, PropertiesFromTitleAndMeta) {
  // The title is trimmed and its inner spaces collapsed, and &eacute; becomes UTF-8 C3 A9. Meta
  // names match regardless of case ("Author") and their content is trimmed. An h1 gives the title
  // only when there is no title element.
  const PropertyCase kCases[] = {
      {"title with entities", "<html><head><title> Caf&eacute;  &amp; Bar </title></head></html>",
       "Caf\xC3\xA9 & Bar"},
      {"meta author and description",
       "<head><meta name=\"Author\" content=\" Ann \"><meta name=\"description\" content=\"About\">"
       "<title>T</title></head>",
       "T", "Ann", "About"},
      {"meta subject", "<meta name=\"subject\" content=\"Topic\"><h1>Heading</h1>", "Heading", "", "Topic"},
      {"title before heading", "<title>Title</title><h1>Heading</h1>", "Title"},
  };
  ExpectCases(
      kCases, [](std::string_view d, Extracted* out) { trvfiles::ExtractHtml(d, out); },
      Text::kUnchecked);
}

TEST(ExtractHtmlTest, TextWithoutMarkupScriptsOrStyles) {
  Extracted out;
  trvfiles::ExtractHtml(
      "<style>.x{color:red}</style><script>var hidden = 1;</script>"
      "<p>Hello&nbsp;world &#x263A;</p><p>second <b>bold</b></p>",
      &out);
  EXPECT_EQ(out.text.find("color"), std::string::npos) << out.text;
  EXPECT_EQ(out.text.find("hidden"), std::string::npos) << out.text;
  // &nbsp; becomes UTF-8 C2 A0 and &#x263A; becomes E2 98 BA, and the end of the paragraph gives
  // the newline; the inline <b> adds no break.
  EXPECT_NE(out.text.find("Hello\xC2\xA0world \xE2\x98\xBA\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("second bold"), std::string::npos) << out.text;
}

// The XML parts of office documents: paragraphs, headings, cells and breaks
// end lines; tabs stay tabs.
TEST(XmlTextTest, TextOfEachFormatsParts) {
  struct Case {
    const char* name;
    std::string_view xml;
    std::string_view text;
  };
  // Runs within one paragraph join with no separator ("Slide" + " text"). The entities case has no
  // paragraph, so no newline ends it.
  constexpr Case kCases[] = {
      {"docx paragraphs", "<w:body><w:p><w:r><w:t>One</w:t></w:r></w:p><w:p><w:t>Two</w:t></w:p></w:body>",
       "One\nTwo\n"},
      {"docx break and tab", "<w:p><w:t>a</w:t><w:br/><w:t>b</w:t><w:tab/><w:t>c</w:t></w:p>", "a\nb\tc\n"},
      {"pptx runs", "<p:sld><a:p><a:r><a:t>Slide</a:t></a:r><a:r><a:t> text</a:t></a:r></a:p></p:sld>",
       "Slide text\n"},
      {"xlsx shared strings", "<sst><si><t>Cell one</t></si><si><t>Cell two</t></si></sst>",
       "Cell one\nCell two\n"},
      {"odt heading and paragraph", "<text:h>Head</text:h><text:p>Body<text:line-break/>more</text:p>",
       "Head\nBody\nmore\n"},
      {"ods cells", "<table:table-cell><text:p>1</text:p></table:table-cell><text:p>2</text:p>", "1\n2\n"},
      {"entities decoded", "<w:t>&lt;x&gt; &amp; &#233;</w:t>", "<x> & \xC3\xA9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trvfiles::XmlText(c.xml), c.text);
  }
}

TEST(ExtractOfficeMetaTest, PropertiesOfBothMetadataParts) {
  // In core.xml, dc:subject gives the subject and dc:description is not used. In meta.xml,
  // dc:description gives the subject and meta:initial-creator the author. Element names must match
  // whole, and a self-closing dc:creator leaves the author empty.
  const PropertyCase kCases[] = {
      {"docProps/core.xml",
       "<cp:coreProperties><dc:title>Plan</dc:title><dc:subject>Budget</dc:subject>"
       "<dc:creator>Ann</dc:creator><dc:description>ignored</dc:description></cp:coreProperties>",
       "Plan", "Ann", "Budget"},
      {"meta.xml", "<office:meta><dc:title>Open</dc:title><dc:description>Notes</dc:description>"
       "<meta:initial-creator>Bo</meta:initial-creator></office:meta>",
       "Open", "Bo", "Notes"},
      {"spacing and entities", "<dc:title>\n  A &amp;\n  B </dc:title><dc:creator/>", "A & B"},
      {"similar names are not the element", "<dc:titles>No</dc:titles><dc:creatorX>No</dc:creatorX>", ""},
  };
  ExpectCases(
      kCases, [](std::string_view d, Extracted* out) { trvfiles::ExtractOfficeMeta(d, out); },
      Text::kUnchecked);
}

// Builds the large inputs below; reserve keeps the appends from growing the string again and
// again.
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
  // Each unclosed h1 runs to the end, and heading borders become single spaces. The nested case's
  // title is therefore 200000 x's with 199999 separating blanks.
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
  // 4 << 20 is 4 MiB of bare ampersands, none of which starts an entity, so they come back
  // unchanged. Each "<w:p>&" keeps its "&" and a newline separates paragraphs, with none after the
  // last unclosed one: 500000 + 499999 characters.
  const std::string ampersands = Repeat("&", 4 << 20);
  EXPECT_EQ(trvfiles::DecodeEntities(ampersands), ampersands);
  EXPECT_EQ(trvfiles::XmlText(Repeat("<w:p>&", 500000)).size(), 2 * 500000 - 1);
}

TEST(BudgetTest, AnExhaustedBudgetStopsEveryExtractorAndSaysWhy) {
  const std::string big = Repeat("<p>word &amp; word</p>\n", 200000);
  bool cancel = false;
  // The deadline is already a second past, and the cancel function reads a bool through its
  // context, false here. The stop therefore comes from time, so Why is kTimedOut.
  Budget past(Budget::Clock::now() - std::chrono::seconds(1), [](void* flag) -> int {
    return *static_cast<bool*>(flag);
  }, &cancel);
  Extracted out;
  trvfiles::ExtractHtml(big, &out, &past);
  // Only a bound is checked, since where an extractor stops is not fixed: less than a quarter of
  // the input.
  EXPECT_LT(out.text.size(), big.size() / 4);
  EXPECT_TRUE(past.Exhausted());
  EXPECT_EQ(past.Why(), Budget::Stop::kTimedOut);

  cancel = true;
  // The deadline is an hour away but the flag is now true, so the stop comes from the cancel
  // function: kCancelled.
  Budget called_off(Budget::Clock::now() + std::chrono::hours(1), [](void* flag) -> int {
    return *static_cast<bool*>(flag);
  }, &cancel);
  EXPECT_LT(trvfiles::XmlText(big, &called_off).size(), big.size() / 4);
  EXPECT_EQ(called_off.Why(), Budget::Stop::kCancelled);

  // A deadline and no cancel function: the Markdown extractor finishes, and its text is the whole
  // input.
  Budget ample(Budget::Clock::now() + std::chrono::hours(1));
  Extracted full;
  trvfiles::ExtractMarkdown(big, &full, &ample);
  EXPECT_EQ(full.text, big);
  EXPECT_FALSE(ample.Exhausted());
}

}  // namespace
