// Numbered inserts in message texts.
#include "message_format.h"

#include <vector>

namespace trvcmn {

namespace {

// The text an escape "%c" stands for, or null when c is no escape.
const char* Escape(char c) {
  switch (c) {
    case '%': return "%";
    case '!': return "!";
    case '.': return ".";
    case 't': return "\t";
    case 'r': return "\r";
    case 'n': return "\r\n";
    case 'b': return " ";
    default: return nullptr;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The loop stops only at the end of the pattern or at "%0". Every "%" that is not followed by an
// escape letter or a digit is copied as it stands.
std::string FormatInserts(std::string_view pattern, std::initializer_list<std::string_view> inserts) {
  std::vector<std::string_view> args(inserts);
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    // A "%" that is the last character of the pattern is copied as an ordinary character, because
    // nothing follows it to read.
    if (c != '%' || i + 1 == pattern.size()) {
      out += c;
      ++i;
      continue;
    }
    char next = pattern[i + 1];
    if (next == '0') break;
    if (const char* escape = Escape(next)) {
      out += escape;
      i += 2;
      continue;
    }
    if (!IsDigit(next)) {
      out += c;
      ++i;
      continue;
    }
    size_t number = static_cast<size_t>(next - '0');
    i += 2;
    // At most two digits are read, so "%123" is insert 12 followed by a literal "3".
    if (i < pattern.size() && IsDigit(pattern[i])) number = number * 10 + (pattern[i++] - '0');
    // The type is skipped only when a closing "!" exists. An unclosed "!s" is copied as ordinary
    // text.
    if (i < pattern.size() && pattern[i] == '!') {
      size_t close = pattern.find('!', i + 1);
      if (close != std::string_view::npos) i = close + 1;
    }
    // The number is at least 1, because a leading "0" ended the loop above, so number - 1 cannot
    // wrap. With two inserts, "%3" adds nothing.
    if (number <= args.size()) out += args[number - 1];
  }
  return out;
}

}  // namespace trvcmn
