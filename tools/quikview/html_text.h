// An HTML page shown on the terminal as its text.
#ifndef TREVALO_TOOLS_QUIKVIEW_HTML_TEXT_H_
#define TREVALO_TOOLS_QUIKVIEW_HTML_TEXT_H_

#include <string>
#include <string_view>

namespace quikview {

// True when the file's name says it is an HTML page (the extensions the file
// agent reads as HTML: .html, .htm ...), gzip-compressed (.html.gz) or not.
bool IsHtmlName(const std::string& path);

// The page's text as the file agent's extractor finds it (tags dropped,
// entities decoded, block tags ending lines), with its title first unless
// the text begins with the title anyway. The white-space-only lines the
// markup leaves between blocks become one empty line.
std::string HtmlPageText(std::string_view html);

}  // namespace quikview

#endif  // TREVALO_TOOLS_QUIKVIEW_HTML_TEXT_H_
