// Showing a file on the terminal.
#ifndef TREVALO_TOOLS_QUIKVIEW_TERMINAL_H_
#define TREVALO_TOOLS_QUIKVIEW_TERMINAL_H_

#include <string>

namespace quikview {

// Shows a text file through the user's pager: $PAGER (its words are the
// program and its first arguments; no shell reads them), else less, else
// more, else the file is copied to standard output. A gzip-compressed text
// is shown uncompressed, an HTML page (by its name, .html or .html.gz ...)
// as its text, a PDF document as its text (pdftotext). Anything
// else holding NUL bytes is not text and is refused. False with *why when
// it was not shown.
bool ShowOnTerminal(const std::string& path, std::string* why);

}  // namespace quikview

#endif  // TREVALO_TOOLS_QUIKVIEW_TERMINAL_H_
