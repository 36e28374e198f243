// The terms the parser adds to a finished query: the date range and the
// source restriction.
#include <cstdio>
#include <optional>
#include <string>

#include "parse_query_syntax.h"
#include "platform/ole_date.h"
#include "trvcmn/agent.h"
#include "trvcmn/parse_query.h"

using namespace parse_query;

namespace {

// The index field that holds a document's source tag, "xx" + hex type.
constexpr std::string_view kSourceField = "ptva";
// The source term is this prefix followed by the agent type in lower-case hex, so type 31 becomes
// ptva:xx1f.
constexpr std::string_view kSourceTagPrefix = "xx";

// The whole query is grouped, so the and-term appended after it applies to all of its terms and
// not only to the last one.
void Bracket(std::string* query) { *query = kOpenGroup + *query + kCloseGroup; }

}  // namespace

// An empty date returns 0 unchanged. A date the locale reader cannot parse returns -1 and is left
// as it is. Any other date is rewritten as zero-padded day/month and a four-digit year, ten
// characters that fit the 16-byte buffer.
int CParseQuery::CheckDate(std::string* date) {
  if (date->empty()) return 0;
  std::optional<platform::CalendarDate> day = platform::ReadLocaleDate(*date);
  if (!day) return -1;
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day->day, day->month, day->year);
  *date = text;
  return 0;
}

void CParseQuery::AddDateToQuery(std::string* query) {
  if (fromDate_.empty() && toDate_.empty()) return;
  // Either bound may be empty, which gives an open range such as [x-].
  std::string range = kOpenRange + fromDate_ + kExcluded + toDate_ + kCloseRange;
  if (query->empty()) {
    *query = std::move(range);
    return;
  }
  Bracket(query);
  *query += kAndSeparator;
  *query += range;
}

int CParseQuery::SearchOnlyOneSource(std::string* query, std::string* ranking, unsigned long source) {
  if (source == kAllSources || source >= kFirstSyntheticAgentType) return 0;
  // With no query but a ranking, the ranking is copied in first, so the source restriction has
  // terms to narrow.
  if (query->empty() && !ranking->empty()) {
    *query = *ranking;
    AddAnd(query);
  }
  // Two hex digits per byte of the type, plus the terminator, hold any value of source.
  char hex[2 * sizeof source + 1];
  std::snprintf(hex, sizeof hex, "%lx", source);
  std::string term = std::string(kSourceField) + kFieldSeparator + std::string(kSourceTagPrefix) + hex;
  if (query->empty()) {
    *query = std::move(term);
    return 0;
  }
  Bracket(query);
  *query += kAndSeparator;
  *query += term;
  return 0;
}
