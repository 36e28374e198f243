// The characters of the index engine's query syntax that the parser reads
// and writes. They are the engine's, so they never change.
#ifndef TREVALO_COMMON_PARSE_QUERY_SYNTAX_H_
#define TREVALO_COMMON_PARSE_QUERY_SYNTAX_H_

#include <string_view>

namespace parse_query {

inline constexpr char kRequired = '+';
inline constexpr char kExcluded = '-';   // also between the dates of a range
inline constexpr char kNot = '!';
inline constexpr char kWildcard = '*';
inline constexpr char kFieldSeparator = ':';
inline constexpr char kQuote = '"';
inline constexpr char kSpace = ' ';
inline constexpr char kOpenGroup = '(';
inline constexpr char kCloseGroup = ')';
inline constexpr char kOpenRange = '[';
inline constexpr char kCloseRange = ']';
// Joins the terms of an and-expression.
inline constexpr std::string_view kAndSeparator = " & ";
// The characters of the expression form that the user writes as operators;
// they start terms and are copied like letters.
inline constexpr std::string_view kOperators = "*&|~()!";

}  // namespace parse_query

#endif  // TREVALO_COMMON_PARSE_QUERY_SYNTAX_H_
