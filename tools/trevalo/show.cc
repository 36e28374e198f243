// Turning replies into text for a terminal.
#include "show.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "terminal_text.h"
#include "trvidx/search_codes.h"

namespace trevalo {
namespace {

// What a trevalo user can do about a code, to follow its text.
const char* Hint(uint32_t code) {
  // ErrorText appends this right after the code's text; any other code gets nothing.
  if (code == TRV_E_INDEX_UNAVAILABLE) return " (run \"trevalo index\" first)";
  if (code == TRV_E_INDEX_CORRUPT) return ": run \"trevalo index\" again";
  return "";
}

// Splits at each line feed: "a\n\nb\n" gives "a", "" and "b", as the final line feed leaves
// nothing to push.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Gives an empty view both when line lacks key and when the value is empty, so callers cannot tell
// them apart: ValueOf("docs=1 10 42", "docs=") is "1 10 42".
std::string_view ValueOf(std::string_view line, std::string_view key) {
  return line.substr(0, key.size()) == key ? line.substr(key.size()) : std::string_view();
}

// A document's text as the terminal shows it.
std::string Utf8(std::string_view cp1252) { return Printable(platform::Cp1252ToUtf8(cp1252)); }

// Bold red, as grep marks what it found, and back to normal.
constexpr std::string_view kHighlight = "\x1b[1;31m";
constexpr std::string_view kNormal = "\x1b[m";

// cp1252 text with the given spans highlighted; spans out of order or
// outside the text are passed over.
std::string Highlighted(std::string_view cp1252, const std::vector<std::pair<size_t, size_t>>& spans) {
  std::string out;
  size_t done = 0;
  for (const auto& [offset, length] : spans) {
    // Skips spans that overlap the last one or lie outside the text. Comparing length with the
    // room left cannot overflow, because offset is checked first. With ten bytes, (8, 5) is
    // skipped as 5 > 2.
    if (offset < done || offset > cp1252.size() || length > cp1252.size() - offset) continue;
    out += Utf8(cp1252.substr(done, offset - done));
    out.append(kHighlight).append(Utf8(cp1252.substr(offset, length))).append(kNormal);
    done = offset + length;
  }
  return out + Utf8(cp1252.substr(done));
}

}  // namespace

std::string ErrorText(int32_t code) {
  // A one-shot query passes the engine's own number for a damaged index on.
  uint32_t value = static_cast<uint32_t>(code);
  if (value == platform::ERROR_INTERNAL_DB_CORRUPTION) value = TRV_E_INDEX_CORRUPT;
  const TRV_SEARCH_CODE* known = FindTrvSearchCode(value);
  // Unknown codes show as the signed number, e.g. "failed with code -5".
  if (known == nullptr) return "failed with code " + std::to_string(code);
  return std::string(known->text) + Hint(value);
}

int32_t TrailingError(std::string_view reply) {
  // Only the last "error=" counts, and only at a line's start and running to the reply's end:
  // "…\nerror=12" gives 12, while a line feed after it, no digits or a value outside int32_t give
  // 0.
  size_t at = reply.rfind("error=");
  if (at == std::string_view::npos || (at != 0 && reply[at - 1] != '\n')) return 0;
  std::string_view number = reply.substr(at + 6);
  int32_t code = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), code);
  if (ec != std::errc() || end != number.data() + number.size()) return 0;
  return code;
}

Shown ShowSearchReply(std::string_view reply, const HitWordSpans& find_hit_words) {
  Shown shown;
  shown.error = TrailingError(reply);
  std::string words;
  std::vector<std::string> hit_words;
  // Hits are numbered from the count line's first; without a count line, from 1.
  long first = 1, total = 0, number = 0;
  std::string title, text, location, date, rank;
  for (std::string_view line : Lines(reply)) {
    if (std::string_view v = ValueOf(line, "docs="); !v.empty()) {
      long last = 0;
      // "docs=11 20 42" adds "42 documents, showing 11 to 20."; with first past last, only the
      // total shows.
      if (std::sscanf(std::string(v).c_str(), "%ld %ld %ld", &first, &last, &total) == 3) {
        shown.text += std::to_string(total) + (total == 1 ? " document" : " documents");
        if (first <= last)
          shown.text += ", showing " + std::to_string(first) + " to " + std::to_string(last);
        shown.text += ".\n";
      }
      number = first;
    } else if (std::string_view t = ValueOf(line, "term="); t.size() > 2) {
      // Skips the mark ('n' for a term not in the index) and the character after it: "term=y 3
      // apple" adds "apple (3)".
      std::string_view rest = t.substr(2);
      size_t space = rest.find(' ');
      std::string_view hits = rest.substr(0, space);
      std::string_view word = space == std::string_view::npos ? "" : rest.substr(space + 1);
      words += (words.empty() ? "Words: " : ", ") + Utf8(word) +
               (t[0] == 'n' ? " (not in the index)" : " (" + std::string(hits) + ")");
      hit_words.emplace_back(word);
    } else if (line.rfind("title=", 0) == 0) {
      title = Utf8(ValueOf(line, "title="));
    } else if (line.rfind("text=", 0) == 0) {
      std::string_view value = ValueOf(line, "text=");
      // Spans are found in the raw CP1252 text, before conversion.
      text = find_hit_words && !hit_words.empty() ? Highlighted(value, find_hit_words(value, hit_words))
                                                  : Utf8(value);
    } else if (line.rfind("location=", 0) == 0) {
      location = Utf8(ValueOf(line, "location="));
    } else if (line.rfind("rank=", 0) == 0) {
      rank = Utf8(ValueOf(line, "rank="));
    } else if (line.rfind("date=", 0) == 0) {
      date = Utf8(ValueOf(line, "date="));
    } else if (line.rfind("objectid=", 0) == 0) {
      // An objectid= line ends a record and prints what was gathered; the words line goes out
      // once, before the first record.
      if (!words.empty()) {
        shown.text += words + "\n";
        words.clear();
      }
      std::string n = std::to_string(number++) + ". ";
      shown.text += "\n" + n + (title.empty() ? "(no title)" : title) + "\n";
      // "12. " indents the lines below by four spaces.
      std::string indent(n.size(), ' ');
      if (!text.empty()) shown.text += indent + text + "\n";
      if (!location.empty()) shown.text += indent + location + "\n";
      shown.text += indent + date + "   rank " + rank + "\n";
    }
  }
  // Terms with no records still show.
  if (!words.empty()) shown.text += words + "\n";
  return shown;
}

std::string ShowAgents(std::string_view reply) {
  std::string out;
  std::string name;
  for (std::string_view line : Lines(reply)) {
    // An id= line takes the latest name=: "name=Docs\nid=2" gives "Docs (type 2)".
    if (line.rfind("name=", 0) == 0) name = Utf8(line.substr(5));
    if (line.rfind("id=", 0) == 0) out += name + " (type " + Utf8(line.substr(3)) + ")\n";
  }
  return out;
}

}  // namespace trevalo
