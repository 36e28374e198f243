// Any bytes as the advanced form of the query parser that programs outside
// the client use: expression, ranking text, from and to dates, one per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trvcmn/parse_query.h"

namespace {

// The next line of rest (all of it when there is no line end).
std::string TakeLine(std::string_view* rest) {
  const size_t nl = rest->find('\n');
  std::string line(rest->substr(0, nl));
  rest->remove_prefix(nl == std::string_view::npos ? rest->size() : nl + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string expression = TakeLine(&rest);
  const std::string ranking_text = TakeLine(&rest);
  const std::string from = TakeLine(&rest);
  const std::string to = TakeLine(&rest);
  CParseQuery parser;
  std::string query, ranking;
  (void)parser.ParseComplex(expression, ranking_text, &query, &ranking, from, to, kAllSources);
  (void)parser.ParseSimple(expression, &query, &ranking, 7);
  return 0;
}
