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
// Values: slot 0 the date, sortable; slot 2 the order of hits of equal
// weight, OrderKey.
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
inline constexpr unsigned kOrderSlot = 2;
// Longer words are not indexed (they are rarely words and bloat the index).
inline constexpr size_t kMaxWordBytes = 64;
inline constexpr std::string_view kSourceField = "ptva";

// True for the characters that make up words: letters, digits and marks.
bool IsWordChar(unsigned code_point);

// Calls emit(word) for each word of utf8 text, lower-cased, in order.
// Words longer than kMaxWordBytes are passed over but still take a place.
void ForEachWord(std::string_view utf8, const std::function<void(const std::string&)>& emit);

// What a CP1252 byte is to words: a word character or not, and for one its
// lower case in UTF-8. CP1252 has one byte per character, so scanners of
// CP1252 text look these up rather than work them out per character.
struct Cp1252Char {
  bool word = false;
  unsigned char length = 0;  // bytes of lower
  char lower[4] = {};
};
const std::array<Cp1252Char, 256>& Cp1252Chars();

// Calls emit(offset, length, word) for each word of cp1252 text: where its
// bytes lie, and the word lower-cased in UTF-8, as ForEachWord gives it.
// Words longer than kMaxWordBytes are passed over.
void ForEachWordAt(std::string_view cp1252,
                   const std::function<void(size_t, size_t, const std::string&)>& emit);

// Calls emit(offset, length) for each run of word characters of cp1252
// text, long ones included: ForEachWordAt without lower-casing each word.
template <typename Emit>
void ForEachWordRun(std::string_view cp1252, Emit&& emit) {
  const std::array<Cp1252Char, 256>& chars = Cp1252Chars();
  const size_t n = cp1252.size();
  for (size_t i = 0; i < n;) {
    while (i < n && !chars[static_cast<unsigned char>(cp1252[i])].word) ++i;
    size_t start = i;
    while (i < n && chars[static_cast<unsigned char>(cp1252[i])].word) ++i;
    if (i > start) emit(start, i - start);
  }
}

// Whether a run of ForEachWordRun is a word: its lower case in UTF-8 is at
// most kMaxWordBytes long. Cheap for short runs: no byte lower-cases to more
// than 4.
bool FitsAWord(std::string_view run);
// A run of ForEachWordRun lower-cased in UTF-8, as ForEachWordAt gives it;
// false when it is no word (FitsAWord).
bool LowerCp1252Word(std::string_view run, std::string* word);

// Lower-cases utf8 (whole string, not split into words).
std::string LowerCase(std::string_view utf8);

// The term prefix of a field: "X" + upper-case name + ":".
std::string FieldPrefix(std::string_view name);

std::string SourceTerm(uint32_t type);
std::string UniqueTerm(uint32_t type, std::string_view handle);

// The value that orders hits of equal weight, its bytes in descending order:
// newest first, then by ascending unique term. Ties are so broken by the
// document itself, never by its id, which depends on the order documents
// were indexed in and on the shard they live in.
//   key := date (8 bytes, big-endian, sign bit flipped) | each byte of the
//          term inverted | 0xFF
std::string OrderKey(int64_t date, std::string_view unique_term);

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
