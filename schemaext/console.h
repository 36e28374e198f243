// The tool's console output: every message goes to one stream (standard
// output unless a test sets another).
#ifndef TREVALO_SCHEMAEXT_CONSOLE_H_
#define TREVALO_SCHEMAEXT_CONSOLE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/hresult.h"

namespace schemaext {

void SetConsoleStream(std::FILE* out);
std::FILE* ConsoleStream();

// An argument of PrintLine: %S takes UTF-16 text, %s UTF-8 text, %d and %X
// integers (%X: upper-case hexadecimal of the 32-bit value, no prefix).
using PrintArg = std::variant<std::u16string_view, std::string_view, int64_t>;

// Formats text in the manner of printf with the conversions above, writes it,
// then "\n", and flushes. A conversion without its argument prints nothing.
std::string FormatLine(std::string_view format, const std::vector<PrintArg>& args);
void PrintLineArgs(std::string_view format, const std::vector<PrintArg>& args);

template <typename... Args>
void PrintLine(std::string_view format, const Args&... args) {
  PrintLineArgs(format, {PrintArg(args)...});
}

// The message with the system's text for code ("%s\n\t%s"), or, when the
// system has none, the message, a blank and the code in hexadecimal.
void ReportFailure(std::string_view message, platform::HRESULT code);

// Writes text as it stands (no line end added) and flushes.
void WriteText(std::string_view text);

}  // namespace schemaext

#endif  // TREVALO_SCHEMAEXT_CONSOLE_H_
