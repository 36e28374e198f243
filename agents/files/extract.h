// Text and properties of documents, by kind: plain text and source code,
// HTML, Markdown, reStructuredText, office documents (their XML parts) and
// PDF (through pdftotext's HTML output). Everything here works on UTF-8 (or
// legacy 8-bit) text; the agent converts the results to CP1252.
#ifndef TREVALO_AGENTS_FILES_EXTRACT_H_
#define TREVALO_AGENTS_FILES_EXTRACT_H_

#include <chrono>
#include <string>
#include <string_view>

namespace trvfiles {

// How long one document's extraction may take, and whether the indexer
// called it off. The extractors stop early once it is exhausted; their
// caller then drops what they made and reports Why().
class Budget {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Stop { kNone, kTimedOut, kCancelled };

  explicit Budget(Clock::time_point deadline, int (*cancelled)(void*) = nullptr,
                  void* context = nullptr)
      : deadline_(deadline), cancelled_(cancelled), context_(context) {}

  // Looks at the clock and the indexer's flag only every few calls, so that
  // loops may ask at every step.
  bool Exhausted();
  // Looks at once: for loops that wait rather than work.
  bool ExhaustedNow();
  Stop Why() const { return why_; }

 private:
  Clock::time_point deadline_;
  int (*cancelled_)(void*);
  void* context_;
  unsigned calls_ = 0;
  Stop why_ = Stop::kNone;
};

struct Extracted {
  std::string title;
  std::string subject;
  std::string author;
  std::string text;
};

enum class Kind {
  kPlain,     // text files and source code: the text as it stands
  kMarkdown,  // title from the first heading
  kRst,       // title from the first underlined (or over- and underlined) line
  kHtml,      // title from <title>, tags stripped, entities decoded
  kPdf,       // pdftotext
  kOffice,    // a zip of XML parts (docx, odt ...), through unzip
  kUnknown,   // indexed as plain text when its bytes look like text
};

// The kind of a document by its lower-case extension (without the dot).
Kind KindOfExtension(std::string_view extension);

// True when bytes look like binary data rather than text: a zero byte, or
// many control characters, in the first few kilobytes.
bool LooksBinary(std::string_view bytes);

// Every extractor below works in time linear in its input; given a budget,
// it stops early once the budget is exhausted.
void ExtractPlain(std::string_view text, Extracted* out);
void ExtractMarkdown(std::string_view text, Extracted* out, Budget* budget = nullptr);
void ExtractRst(std::string_view text, Extracted* out, Budget* budget = nullptr);
void ExtractHtml(std::string_view html, Extracted* out, Budget* budget = nullptr);
// The text of an XML part: tags dropped, paragraph and line-break tags
// becoming line ends, entities decoded.
std::string XmlText(std::string_view xml, Budget* budget = nullptr);
// title, subject and author from an office document's metadata part
// (docProps/core.xml or meta.xml).
void ExtractOfficeMeta(std::string_view xml, Extracted* out);

// Decodes the HTML/XML character references in text (named ones of HTML's
// common set, decimal and hexadecimal) to UTF-8; unknown ones stay.
std::string DecodeEntities(std::string_view text, Budget* budget = nullptr);

// Collapses runs of white space to one blank and trims both ends.
std::string CollapseSpace(std::string_view text);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_EXTRACT_H_
