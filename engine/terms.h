// The index's vocabulary: how text becomes words, and the terms and values
// that indexing writes and searching reads. Both sides use these functions
// only, so that a query finds what indexing put there.
//
// Terms:
//   word                  lower-case UTF-8 word of any text (no prefix)
//   X<NAME>:word          word of field name (NAME upper case)
//   XPTVA:xx<hex>         the agent's source tag (boolean)
//   Yyyyy Myyyymm Dyyyymmdd  the document's local date (boolean)
//   Q<hex type>:<handle>  the object's unique id (boolean)
// Values: slot 0 the date, sortable.
#ifndef TREVALO_ENGINE_TERMS_H_
#define TREVALO_ENGINE_TERMS_H_

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace trvidx {

inline constexpr unsigned kDateSlot = 0;
// Longer words are not indexed (they are rarely words and bloat the index).
inline constexpr size_t kMaxWordBytes = 64;
inline constexpr std::string_view kSourceField = "ptva";

// True for the characters that make up words: letters, digits and marks.
bool IsWordChar(unsigned code_point);

// Calls emit(word) for each word of utf8 text, lower-cased, in order.
// Words longer than kMaxWordBytes are passed over but still take a place.
void ForEachWord(std::string_view utf8, const std::function<void(const std::string&)>& emit);

// Calls emit(offset, length, word) for each word of cp1252 text: where its
// bytes lie, and the word lower-cased in UTF-8, as ForEachWord gives it.
// Words longer than kMaxWordBytes are passed over.
void ForEachWordAt(std::string_view cp1252,
                   const std::function<void(size_t, size_t, const std::string&)>& emit);

// Which CP1252 bytes are word characters (one byte is one character).
const std::array<bool, 256>& Cp1252WordBytes();

// Calls emit(offset, length) for each run of word characters of cp1252
// text, long ones included: ForEachWordAt without lower-casing each word,
// for callers that look most words up by their bytes.
template <typename Emit>
void ForEachWordRun(std::string_view cp1252, Emit&& emit) {
  const std::array<bool, 256>& word = Cp1252WordBytes();
  const size_t n = cp1252.size();
  for (size_t i = 0; i < n;) {
    while (i < n && !word[static_cast<unsigned char>(cp1252[i])]) ++i;
    size_t start = i;
    while (i < n && word[static_cast<unsigned char>(cp1252[i])]) ++i;
    if (i > start) emit(start, i - start);
  }
}

// A run of ForEachWordRun lower-cased in UTF-8, as ForEachWordAt gives it;
// false when the word is longer than kMaxWordBytes.
bool LowerCp1252Word(std::string_view run, std::string* word);

// Lower-cases utf8 (whole string, not split into words).
std::string LowerCase(std::string_view utf8);

// The term prefix of a field: "X" + upper-case name + ":".
std::string FieldPrefix(std::string_view name);

std::string SourceTerm(uint32_t type);
std::string UniqueTerm(uint32_t type, std::string_view handle);

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian).
int64_t DaysFromCivil(int year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int* year, unsigned* month, unsigned* day);
// The local calendar day of a moment, as days since 1970-01-01.
int64_t LocalDay(int64_t seconds);
std::string DayTerm(int64_t days);
std::string MonthTerm(int64_t days);
std::string YearTerm(int64_t days);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_TERMS_H_
