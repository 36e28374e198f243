// PrintLine and ReportFailure.
#include "console.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/error_text.h"

namespace schemaext {
namespace {

// Null means the stream has not been set; ConsoleStream then falls back to stdout, checked again
// on every call.
std::FILE* g_out = nullptr;

}  // namespace

void SetConsoleStream(std::FILE* out) { g_out = out; }
std::FILE* ConsoleStream() { return g_out != nullptr ? g_out : stdout; }

// Walks format once. A '%' at the very end is copied as is, and "%%" gives '%'. Any other
// conversion takes the next argument even when its letter is unknown or its type does not match;
// nothing is printed then. Example: ("%d%%", {int64_t{5}}) gives "5%". For %X the value is cut to
// 32 bits, so -1 prints "FFFFFFFF".
std::string FormatLine(std::string_view format, const std::vector<PrintArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char conversion = format[++i];
    if (conversion == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) continue;
    const PrintArg& arg = args[next++];
    if (conversion == 'S' && std::holds_alternative<std::u16string_view>(arg)) {
      out += platform::Utf16ToUtf8(std::get<std::u16string_view>(arg));
    } else if (conversion == 's' && std::holds_alternative<std::string_view>(arg)) {
      out += std::get<std::string_view>(arg);
    } else if ((conversion == 'd' || conversion == 'X') && std::holds_alternative<int64_t>(arg)) {
      // 24 bytes hold the longest "%lld" text, a sign and 19 digits, and its terminator.
      char number[24];
      int64_t n = std::get<int64_t>(arg);
      if (conversion == 'd') {
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(n));
      } else {
        std::snprintf(number, sizeof number, "%X", static_cast<unsigned>(static_cast<uint32_t>(n)));
      }
      out += number;
    }
  }
  return out;
}

// The whole line is built first and written with one fwrite. It is then flushed so it shows before
// any later prompt.
void PrintLineArgs(std::string_view format, const std::vector<PrintArg>& args) {
  std::string line = FormatLine(format, args);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), ConsoleStream());
  std::fflush(ConsoleStream());
}

void ReportFailure(std::string_view message, platform::HRESULT code) {
  // A negative HRESULT in the fallback branch goes through %X as its 32-bit pattern.
  if (auto text = platform::SystemErrorText(code)) {
    PrintLine("%s\n\t%s", message, std::string_view(*text));
  } else {
    PrintLine("%s %X", message, int64_t{code});
  }
}

// Used for the closing prompt, which must stay on the line where the key is read.
void WriteText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), ConsoleStream());
  std::fflush(ConsoleStream());
}

}  // namespace schemaext
