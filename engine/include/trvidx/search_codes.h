// The result codes of the search toolkit (0xE00402xx): the engine's own, the
// query parser's and the client bridge's, with a text a front end can show.
// Replies carry them as signed decimals («error=-536608232»); the numbers
// are fixed and never change.
#ifndef TREVALO_TRVIDX_SEARCH_CODES_H_
#define TREVALO_TRVIDX_SEARCH_CODES_H_

#include <cstdint>

// clang-format off
// A required pointer argument is null, or a text is longer than
// IDX_MAX_TEXT_LENGTH; the client's answer to any invalid argument too.
inline constexpr uint32_t IDX_E_INVALID_ARGUMENT  = 0xE0040200;
// Brackets or double quotes do not pair up, or brackets nest deeper than
// IDX_MAX_NESTING.
inline constexpr uint32_t IDX_E_UNBALANCED        = 0xE0040201;
// An operator lacks an operand ("a &", "| b", "!", "()").
inline constexpr uint32_t IDX_E_MISSING_OPERAND   = 0xE0040202;
// Ending a search failed.
inline constexpr uint32_t IDX_E_END_FAILED        = 0xE0040203;
// A date range that is not [dd/mm/yyyy-dd/mm/yyyy] with real days, or whose
// start lies after its end.
inline constexpr uint32_t IDX_E_BAD_DATE_RANGE    = 0xE0040204;
// A term that cannot be searched: a field name without a value, a bad source
// tag, a near operand that is not a word or phrase, or a wildcard that
// matches more than 100000 words.
inline constexpr uint32_t IDX_E_BAD_TERM          = 0xE0040205;
// A known field name is followed by something other than ":" (the name held
// a character other than letters and digits).
inline constexpr uint32_t TRV_E_FIELD_WITHOUT_COLON = 0xE0040207;
// A known field's value is quoted differently from what the look-ahead read.
inline constexpr uint32_t TRV_E_FIELD_QUOTING     = 0xE0040208;
// Any other failure.
inline constexpr uint32_t TRV_E_GENERIC           = 0xE0040213;
// The from-date or the to-date of a request is not a readable date.
inline constexpr uint32_t TRV_E_BAD_FROM_DATE     = 0xE0040214;
inline constexpr uint32_t TRV_E_BAD_TO_DATE       = 0xE0040215;
// The run program could not be started.
inline constexpr uint32_t TRV_E_RUN_FAILED        = 0xE0040216;
// The engine ran out of memory.
inline constexpr uint32_t TRV_E_OUT_OF_MEMORY     = 0xE0040217;
// The search has no hits.
inline constexpr uint32_t TRV_E_NOTHING_FOUND     = 0xE0040218;
// The engine cannot open its index.
inline constexpr uint32_t TRV_E_INDEX_UNAVAILABLE = 0xE0040219;
// The engine found its index damaged.
inline constexpr uint32_t TRV_E_INDEX_CORRUPT     = 0xE004021A;
// clang-format on

struct TRV_SEARCH_CODE {
  const char* name;
  uint32_t value;
  const char* text;  // for the user, in English
};

// clang-format off
inline constexpr TRV_SEARCH_CODE kTrvSearchCodes[] = {
    {"IDX_E_INVALID_ARGUMENT", IDX_E_INVALID_ARGUMENT, "invalid argument"},
    {"IDX_E_UNBALANCED", IDX_E_UNBALANCED, "the query is not well formed: brackets or quotes do not pair up, or brackets nest too deep"},
    {"IDX_E_MISSING_OPERAND", IDX_E_MISSING_OPERAND, "the query is not well formed: an operator lacks an operand"},
    {"IDX_E_END_FAILED", IDX_E_END_FAILED, "the search could not be ended"},
    {"IDX_E_BAD_DATE_RANGE", IDX_E_BAD_DATE_RANGE, "the date range is not valid"},
    {"IDX_E_BAD_TERM", IDX_E_BAD_TERM, "the query holds a term that cannot be searched"},
    {"TRV_E_FIELD_WITHOUT_COLON", TRV_E_FIELD_WITHOUT_COLON, "a field name must be followed by \":\""},
    {"TRV_E_FIELD_QUOTING", TRV_E_FIELD_QUOTING, "the quotes around a field's value do not match"},
    {"TRV_E_GENERIC", TRV_E_GENERIC, "the search failed"},
    {"TRV_E_BAD_FROM_DATE", TRV_E_BAD_FROM_DATE, "the from-date is not a date in your locale's form"},
    {"TRV_E_BAD_TO_DATE", TRV_E_BAD_TO_DATE, "the to-date is not a date in your locale's form"},
    {"TRV_E_RUN_FAILED", TRV_E_RUN_FAILED, "the document could not be opened: the run program did not start"},
    {"TRV_E_OUT_OF_MEMORY", TRV_E_OUT_OF_MEMORY, "out of memory"},
    {"TRV_E_NOTHING_FOUND", TRV_E_NOTHING_FOUND, "nothing found"},
    {"TRV_E_INDEX_UNAVAILABLE", TRV_E_INDEX_UNAVAILABLE, "the index cannot be opened"},
    {"TRV_E_INDEX_CORRUPT", TRV_E_INDEX_CORRUPT, "the index is damaged"},
};
// clang-format on

// The entry of a code, or null for a code that is not a search result code.
inline constexpr const TRV_SEARCH_CODE* FindTrvSearchCode(uint32_t value) {
  for (const TRV_SEARCH_CODE& code : kTrvSearchCodes) {
    if (code.value == value) return &code;
  }
  return nullptr;
}

// A code as a reply writes it: a signed decimal.
inline constexpr int32_t TrvSearchCodeAsInt(uint32_t value) { return static_cast<int32_t>(value); }

#endif  // TREVALO_TRVIDX_SEARCH_CODES_H_
