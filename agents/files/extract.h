// Text and properties of documents, by kind: plain text and source code,
// HTML, Markdown, reStructuredText, office documents (their XML parts) and
// PDF (through pdftotext's HTML output). Everything here works on UTF-8 (or
// legacy 8-bit) text; the agent converts the results to CP1252.
#ifndef TREVALO_AGENTS_FILES_EXTRACT_H_
#define TREVALO_AGENTS_FILES_EXTRACT_H_

#include <string>
#include <string_view>

namespace trvfiles {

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

void ExtractPlain(std::string_view text, Extracted* out);
void ExtractMarkdown(std::string_view text, Extracted* out);
void ExtractRst(std::string_view text, Extracted* out);
void ExtractHtml(std::string_view html, Extracted* out);
// The text of an XML part: tags dropped, paragraph and line-break tags
// becoming line ends, entities decoded.
std::string XmlText(std::string_view xml);
// title, subject and author from an office document's metadata part
// (docProps/core.xml or meta.xml).
void ExtractOfficeMeta(std::string_view xml, Extracted* out);

// Decodes the HTML/XML character references in text (named ones of HTML's
// common set, decimal and hexadecimal) to UTF-8; unknown ones stay.
std::string DecodeEntities(std::string_view text);

// Collapses runs of white space to one blank and trims both ends.
std::string CollapseSpace(std::string_view text);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_EXTRACT_H_
