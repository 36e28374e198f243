// CParseQuery: the two public operations and the steps they share.
#include "trvcmn/parse_query.h"

#include <string>

#include "parse_query_syntax.h"
#include "trvcmn/ctype8.h"

using namespace parse_query;

CParseQuery::CParseQuery() = default;

// Create runs right away. The default constructor does not call it.
CParseQuery::CParseQuery(CAgent* agents) { Create(agents); }

CParseQuery::~CParseQuery() = default;

// The lookup captures this, so the returned classes must not outlive this object. The name is
// passed with its length, so a view that is not null-terminated still works.
QueryTermClasses CParseQuery::Classes() {
  return {GetActiveClassTable(), [this](std::string_view name) {
            return FindField(name.data(), static_cast<int>(name.size()));
          }};
}

int CParseQuery::Parse(const char* text, std::string* query, std::string* ranking) {
  return SplitSimpleQuery(text, Classes(), query, ranking);
}

int CParseQuery::ParseExpression(const char* text, std::string* query) {
  return SplitQueryExpression(text, Classes(), query);
}

// Only the space character separates items here; quotes bracket phrases.
void CParseQuery::AddAnd(std::string* text) {
  // Text that is empty or all spaces is left unchanged. For example, «a  b "c d"» becomes the open
  // group, "a", the and separator, "b", the and separator, «"c d"», then the close group.
  size_t first = text->find_first_not_of(kSpace);
  if (first == std::string::npos) return;
  enum class State { kBetweenWords, kInWord, kInPhrase };
  std::string out(1, kOpenGroup);
  out += (*text)[first];
  State state = (*text)[first] == kQuote ? State::kInPhrase : State::kInWord;
  for (size_t i = first + 1; i < text->size(); ++i) {
    char c = (*text)[i];
    switch (state) {
      case State::kBetweenWords:
        if (c == kSpace) break;
        out += kAndSeparator;
        out += c;
        state = c == kQuote ? State::kInPhrase : State::kInWord;
        break;
      case State::kInWord:
        if (c == kSpace) {
          state = State::kBetweenWords;
        } else if (c == kQuote) {
          out += kAndSeparator;
          out += c;
          state = State::kInPhrase;
        } else {
          out += c;
        }
        break;
      // An unclosed phrase runs to the end of the text, and the group is still closed after it.
      case State::kInPhrase:
        out += c;
        if (c == kQuote) state = State::kBetweenWords;
        break;
    }
  }
  out += kCloseGroup;
  *text = std::move(out);
}

int CParseQuery::ParseSimple(const std::string& text, std::string* query, std::string* ranking,
                             unsigned long source) {
  // A nonzero code from Parse is returned unchanged, and the query is restricted to one source
  // only after a successful parse.
  if (int code = Parse(text.c_str(), query, ranking)) return code;
  SearchOnlyOneSource(query, ranking, source);
  return 0;
}

int CParseQuery::ParseComplex(const std::string& expression, const std::string& rankingText,
                              std::string* query, std::string* ranking, const std::string& from,
                              const std::string& to, unsigned long source) {
  // The inputs are read after the outputs are first written; an output may
  // be one of the caller's inputs.
  const std::string expression_text = expression;
  // The dates are stored before any check, so they stay set even when parsing fails.
  fromDate_ = from;
  toDate_ = to;
  if (int code = Parse(rankingText.c_str(), query, ranking)) return code;
  // The ranking text is parsed first, so its errors are reported before date errors. The from date
  // is checked before the to date.
  if (CheckDate(&fromDate_) != 0) return kParseBadFromDate;
  if (CheckDate(&toDate_) != 0) return kParseBadToDate;
  // Runs only after both dates have passed CheckDate.
  int code = ParseExpression(expression_text.c_str(), query);
  if (code == 0) {
    SearchOnlyOneSource(query, ranking, source);
    // The date terms are added after the source restriction, and only when the expression parsed.
    AddDateToQuery(query);
  }
  return code;
}
