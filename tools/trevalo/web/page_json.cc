// The search page's requests and replies.
#include "page_json.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "cli.h"
#include "platform/codepage.h"

namespace trevalo {
namespace {

using nlohmann::json;

// An absent parameter and an empty one read the same: both give "".
std::string Param(const PageParams& params, const char* name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// A whole decimal number in [low, high]; fallback when absent.
bool Number(const PageParams& params, const char* name, int low, int high, int fallback, int* out,
            std::string* error) {
  // An empty value falls back, just like an absent one. from_chars must use up the whole text and
  // takes no "+" or spaces: for page, "3" passes, while "3x", "0" and "201" fail with "page:
  // expected a number from 1 to 200".
  std::string text = Param(params, name);
  if (text.empty()) return *out = fallback, true;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  if (ec == std::errc() && end == text.data() + text.size() && *out >= low && *out <= high) return true;
  *error = std::string(name) + ": expected a number from " + std::to_string(low) + " to " + std::to_string(high);
  return false;
}

// UTF-8 from the page as the toolkit's CP1252: refused when a character has
// no CP1252 form, rather than searched as "?".
bool Toolkit(const std::string& utf8, std::string* out, std::string* error) {
  // This is a round trip: if the text coming back from CP1252 differs from the input, some
  // character had no CP1252 form.
  if (!platform::IsValidUtf8(utf8)) return *error = "the text is not UTF-8", false;
  *out = platform::Utf8ToCp1252(utf8);
  if (platform::Cp1252ToUtf8(*out) != utf8) return *error = "\"" + utf8 + "\" holds a character that cannot be searched", false;
  return true;
}

std::string Utf8(std::string_view cp1252) { return platform::Cp1252ToUtf8(cp1252); }

// Splits at each newline and keeps empty lines in between, while a final newline adds no empty
// line: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    lines.push_back(text.substr(0, end));
  }
  if (!text.empty()) lines.push_back(text);
  return lines;
}

// The text in pieces, the spans marked; spans out of order or outside the
// text are passed over.
json Pieces(std::string_view cp1252, const std::vector<std::pair<size_t, size_t>>& spans) {
  json pieces = json::array();
  // done is the byte offset just past the last marked span, so a span counts only when it starts
  // at or after done.
  size_t done = 0;
  for (const auto& [offset, length] : spans) {
    // Comparing length with size - offset, which offset <= size keeps from wrapping, avoids adding
    // offset + length. Example: on a 15-byte text, the spans {0,5},{6,2},{3,1},{9,40} keep only
    // the first two, because 3 < 5 and 40 > 6.
    if (offset < done || offset > cp1252.size() || length > cp1252.size() - offset || length == 0) continue;
    // Each piece is converted to UTF-8 on its own; since CP1252 has one byte per character, no cut
    // splits a character.
    if (offset > done) pieces.push_back({{"t", Utf8(cp1252.substr(done, offset - done))}});
    pieces.push_back({{"t", Utf8(cp1252.substr(offset, length))}, {"hit", true}});
    done = offset + length;
  }
  if (done < cp1252.size()) pieces.push_back({{"t", Utf8(cp1252.substr(done))}});
  return pieces;
}

}  // namespace

bool RequestFromParams(const PageParams& params, std::string* request, int* page_size, std::string* error) {
  SearchOptions options;
  std::string q;
  // The four free-text parameters are converted first, and the first one that fails leaves its
  // message in *error.
  if (!Toolkit(Param(params, "q"), &q, error) || !Toolkit(Param(params, "rank"), &options.rank, error) ||
      !Toolkit(Param(params, "from"), &options.from, error) || !Toolkit(Param(params, "to"), &options.to, error)) {
    return false;
  }
  if (!q.empty()) options.words.push_back(q);
  // Only the exact value "1" turns on the boolean form; ranking words are used only there and are
  // dropped otherwise.
  options.advanced = Param(params, "advanced") == "1";
  if (!options.advanced) options.rank.clear();
  options.in = Param(params, "in").empty() ? "all" : Param(params, "in");
  if (options.in != "docs" && options.in != "mail" && options.in != "cache" && options.in != "all") {
    *error = "in: expected docs, mail, cache or all";
    return false;
  }
  if (!Number(params, "page", 1, 200, 1, &options.page, error) ||
      !Number(params, "size", 1, 200, 10, &options.size, error)) {
    return false;
  }
  // This check comes after rank may have been cleared, so ranking words without advanced=1 do not
  // count as something to search for.
  if (q.empty() && options.rank.empty() && options.from.empty() && options.to.empty()) {
    *error = "nothing to search for";
    return false;
  }
  *page_size = options.size;
  // BuildRequest makes the request text from the options, and its result is returned as it is.
  return BuildRequest(options, request, error);
}

json SearchReplyJson(std::string_view reply, const HitWordSpans& find_hit_words) {
  // Both arrays exist even for an empty reply; first, last, total and error are added only when
  // they are found.
  json out = {{"words", json::array()}, {"hits", json::array()}};
  std::vector<std::string> hit_words;
  json hit = json::object();
  for (std::string_view line : Lines(reply)) {
    // Blank separator lines have no "=" and are skipped. The key ends at the first "=", so a value
    // may itself hold "=".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key(line.substr(0, equals));
    std::string_view value = line.substr(equals + 1);
    if (key == "docs") {
      long first = 0, last = 0, total = 0;
      // All three numbers must parse; a count line with fewer sets none of them.
      if (std::sscanf(std::string(value).c_str(), "%ld %ld %ld", &first, &last, &total) == 3) {
        out["first"] = first;
        out["last"] = last;
        out["total"] = total;
      }
    } else if (key == "term" && value.size() > 2) {
      std::string_view rest = value.substr(2);
      size_t space = rest.find(' ');
      long hits = 0;
      std::from_chars(rest.data(), rest.data() + std::min(space, rest.size()), hits);
      std::string_view word = space == std::string_view::npos ? "" : rest.substr(space + 1);
      out["words"].push_back({{"word", Utf8(word)}, {"hits", hits}, {"found", value[0] == 'y'}});
      // The words are kept in CP1252, the same form as the text the finder searches.
      hit_words.emplace_back(word);
    } else if (key == "text") {
      std::vector<std::pair<size_t, size_t>> spans;
      // The finder runs only when one is given and term lines came first; otherwise the text
      // becomes a single unmarked piece, or no piece when it is empty.
      if (find_hit_words && !hit_words.empty()) spans = find_hit_words(value, hit_words);
      hit["text"] = Pieces(value, spans);
    } else if (key == "objectid") {
      hit["object"] = Utf8(value);
      out["hits"].push_back(std::move(hit));
      hit = json::object();
    } else if (key == "title" || key == "author" || key == "subject" || key == "location" || key == "rank" ||
               key == "date") {
      // Other keys, such as objectidlen or error, are passed over here; the error is read from the
      // whole reply below.
      hit[key] = Utf8(value);
    }
  }
  if (int32_t code = TrailingError(reply); code != 0) out["error"] = {{"code", code}, {"text", ErrorText(code)}};
  return out;
}

json AgentsJson(std::string_view reply) {
  json agents = json::array();
  std::string name;
  for (std::string_view line : Lines(reply)) {
    // Each id line pairs with the name last seen. An id that comes before any name gets "", and an
    // id that is not a number adds nothing.
    if (line.rfind("name=", 0) == 0) name = Utf8(line.substr(5));
    long id = 0;
    if (line.rfind("id=", 0) == 0 && std::from_chars(line.data() + 3, line.data() + line.size(), id).ec == std::errc()) {
      agents.push_back({{"name", name}, {"id", id}});
    }
  }
  return agents;
}

}  // namespace trevalo
