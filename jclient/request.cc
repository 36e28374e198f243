// Parameters of a request, the start and page values, and the OR-join.
#include "request.h"

#include <algorithm>
#include <array>
#include <climits>

namespace jclient {
namespace {

// "&lang=", "&debug=" and "&dp=" are never read; they only end the value
// in front of them.
constexpr std::array<std::string_view, 10> kAllKeys = {
    kKeyWhat, kKeyStart, kKeyQuery, kKeyRanking, kKeyFromDate,
    kKeyToDate, kKeyFormat, "&lang=", "&debug=", "&dp="};

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// Finds the key's first occurrence and cuts its value at the nearest following key of kAllKeys. A
// key that is not found gives npos, which never lowers end. For example, "&q=" in "pg=q&q=a b&r=c"
// gives "a b".
std::string RequestValue(std::string_view request, std::string_view key) {
  size_t at = request.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = request.substr(at + key.size());
  size_t end = rest.size();
  for (std::string_view other : kAllKeys) end = std::min(end, rest.find(other));
  return std::string(rest.substr(0, end));
}

std::string_view TrimRequest(std::string_view request) {
  size_t i = 0;
  while (i < request.size() && IsWhiteSpace(request[i])) ++i;
  request.remove_prefix(i);
  if (!request.empty() && request.front() == '?') request.remove_prefix(1);
  return request;
}

// -1 and 250 both give 200, while 0 stays 0.
int ClampPageSize(int page_size) {
  return (page_size < 0 || page_size > kMaxPage) ? kMaxPage : page_size;
}

// Digits are read up to the first non-digit. So "+17x" gives 17, " -5" gives 0 and "999" gives
// 200.
int ParseStart(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && IsWhiteSpace(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // Saturate instead of overflowing: only 0..kMaxPage matters in the end.
  long long number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    number = std::min<long long>(number * 10 + (value[i] - '0'), INT_MAX);
  if (negative) number = -number;
  return static_cast<int>(std::clamp<long long>(number, 0, kMaxPage));
}

// A state machine: kWord copies a word, kPhrase copies up to and including the closing quote, and
// kBetween skips spaces and writes the separator before the next item. With the default words, cat
// "big dog"fish gives (cat OR "big dog" OR fish), with the spaces between items dropped.
std::string OrJoin(std::string_view text, const OrJoinWords& words) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(text);
  enum class State { kWord, kBetween, kPhrase };
  std::string out = words.open;
  out += text[first];
  State state = text[first] == '"' ? State::kPhrase : State::kWord;
  for (char c : text.substr(first + 1)) {
    switch (state) {
      case State::kPhrase:
        out += c;
        if (c == '"') state = State::kBetween;
        break;
      case State::kWord:
        if (c == ' ') {
          state = State::kBetween;
        } else if (c == '"') {
          out += words.separator;
          out += c;
          state = State::kPhrase;
        } else {
          out += c;
        }
        break;
      case State::kBetween:
        if (c == ' ') break;
        out += words.separator;
        out += c;
        state = c == '"' ? State::kPhrase : State::kWord;
        break;
    }
  }
  out += words.close;
  return out;
}

}  // namespace jclient
