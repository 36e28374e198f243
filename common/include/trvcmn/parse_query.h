// The query parser: turns what a user typed into the two texts the index
// engine takes for one search, a query (a boolean expression: terms joined
// by "&", "!" for not, phrases in double quotes, field:value terms, a date
// range in square brackets, a source restriction) and a ranking text (plain
// words and phrases separated by single spaces).
//
//   CParseQuery parser(&agents);
//   std::string query, ranking;
//   parser.ParseSimple("+apple pie", &query, &ranking, 26);
//   // query "(apple) & ptva:xx1a", ranking "apple pie"
//
// Texts are CP1252 bytes and end at their first zero byte. Outputs are
// assigned, never appended to; on a non-zero result they hold what had been
// written up to the failure and are not to be used.
#ifndef TREVALO_TRVCMN_PARSE_QUERY_H_
#define TREVALO_TRVCMN_PARSE_QUERY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "trvcmn/export.h"
#include "trvidx/search_codes.h"

class CAgent;

// Result codes of the parser, shared with the client bridge, which reports
// the same conditions (trvidx/search_codes.h).
inline constexpr int kParseFieldWithoutColon = TrvSearchCodeAsInt(TRV_E_FIELD_WITHOUT_COLON);
inline constexpr int kParseFieldQuoting = TrvSearchCodeAsInt(TRV_E_FIELD_QUOTING);
// ParseComplex: the from-date or the to-date is not a readable date.
inline constexpr int kParseBadFromDate = TrvSearchCodeAsInt(TRV_E_BAD_FROM_DATE);
inline constexpr int kParseBadToDate = TrvSearchCodeAsInt(TRV_E_BAD_TO_DATE);

// Source numbers that add no source term: 9999 means all sources, and types
// from 10000 up never name a registered agent.
inline constexpr unsigned long kAllSources = 9999;

// One field name the parser recognises in name:value terms. A negative value
// sends the field's terms to the query only; 0 means "no such field".
class TRVCMN_EXPORT CField {
 public:
  CField(std::string_view name, int32_t value) : name(name), value(value) {}

  std::string name;
  int32_t value;
};

// The field table: CField entries in the order they were added. Names are
// compared byte for byte, so case matters.
class TRVCMN_EXPORT CFieldList {
 public:
  CFieldList() = default;
  CFieldList(const CFieldList&) = delete;
  CFieldList& operator=(const CFieldList&) = delete;

  // Appends a field at the tail; the caller keeps names unique.
  void Add(std::string_view name, int32_t value);
  // The value of the first field named exactly name; 0 when there is none.
  int32_t Find(std::string_view name) const;

  const std::vector<CField>& fields() const { return fields_; }

 private:
  std::vector<CField> fields_;
};

// Character classes and field names for the two tokenizers, for programs
// that keep their own (the client bridge classifies with the character
// vectors it was given and knows its own field names).
struct QueryTermClasses {
  // Class bits (trvcmn/ctype8.h) of every byte, indexed by its unsigned
  // value 0 to 255. REQUIRES: not null.
  const unsigned char* classTable;
  // The value of the field named by exactly these bytes, 0 when unknown.
  // Empty: no name is a field.
  std::function<int(std::string_view name)> findField;
};

// The simple form: words, "+word" (required), "-word" (excluded), phrases in
// double quotes, field:value. Required and excluded terms go to *query
// joined by " & ", plain and required ones to *ranking joined by " ". A null
// text counts as empty. Returns 0, kParseFieldWithoutColon or
// kParseFieldQuoting.
TRVCMN_EXPORT int SplitSimpleQuery(const char* text, const QueryTermClasses& classes,
                                   std::string* query, std::string* ranking);
// The expression form: the user writes the operators "&", "|", "~", "!",
// "(", ")" and "*"; terms are written back separated by single spaces, with
// phrases and field terms as in the simple form. Returns as SplitSimpleQuery.
TRVCMN_EXPORT int SplitQueryExpression(const char* text, const QueryTermClasses& classes,
                                       std::string* query);

// The parser with the field names of the enabled agents and the process's
// active class table. Not shared between threads.
class TRVCMN_EXPORT CParseQuery {
 public:
  CParseQuery();
  // As CParseQuery() followed by Create(agents).
  explicit CParseQuery(CAgent* agents);
  ~CParseQuery();
  CParseQuery(const CParseQuery&) = delete;
  CParseQuery& operator=(const CParseQuery&) = delete;

  // Adds the field names that the enabled agents of the table report, lower
  // case, each name once. Returns 0 when agents is null (nothing done), else
  // 1. May be called again with another table.
  int Create(CAgent* agents);

  // Splits a simple-form line (see SplitSimpleQuery), then restricts the
  // query to the documents of source (none for kAllSources or 10000 and
  // up). Returns 0 or the tokenizer's code.
  int ParseSimple(const std::string& text, std::string* query, std::string* ranking,
                  unsigned long source);

  // The advanced form: *ranking from the simple parse of rankingText; *query
  // from the expression, restricted to source and to the date range from-to
  // (either may be empty; they are read in the user's locale and kept in the
  // object as dd/mm/yyyy). Returns 0, a tokenizer's code, kParseBadFromDate
  // or kParseBadToDate (the expression is then not parsed).
  int ParseComplex(const std::string& expression, const std::string& rankingText,
                   std::string* query, std::string* ranking, const std::string& from,
                   const std::string& to, unsigned long source);

 private:
  friend class CParseQueryTestPeer;

  int Parse(const char* text, std::string* query, std::string* ranking);
  int ParseExpression(const char* text, std::string* query);
  // Turns a ranking text into an and-expression in brackets:
  // «a b "c d"» becomes «(a & b & "c d")». Spaces only: unchanged.
  static void AddAnd(std::string* text);
  // The value of the field named by exactly length bytes of name; 0 if none.
  int FindField(const char* name, int length);
  // Rewrites a date read in the user's locale as dd/mm/yyyy and returns 0;
  // 0 for an empty date; -1 (date unchanged) when it cannot be read.
  int CheckDate(std::string* date);
  // Adds the date range term of the stored dates, when either is set.
  void AddDateToQuery(std::string* query);
  // Adds the term "ptva:xx<hex source>"; returns 0.
  int SearchOnlyOneSource(std::string* query, std::string* ranking, unsigned long source);
  QueryTermClasses Classes();

  CFieldList fields_;
  std::string fromDate_;
  std::string toDate_;
};

#endif  // TREVALO_TRVCMN_PARSE_QUERY_H_
