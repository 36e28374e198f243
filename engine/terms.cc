// The index's vocabulary, shared by indexing and searching.
#include "terms.h"

#include <xapian.h>

#include <array>
#include <cstdio>

#include "platform/codepage.h"

namespace trvidx {

bool IsWordChar(unsigned code_point) {
  using Xapian::Unicode::category;
  // Xapian's own word characters include the connector punctuation ("_"),
  // which the query writers treat as a separator.
  return Xapian::Unicode::is_wordchar(code_point) &&
         Xapian::Unicode::get_category(code_point) != category::CONNECTOR_PUNCTUATION;
}

// Builds each word already lower-cased and measures that lower case. Once it passes kMaxWordBytes,
// the rest of the run is skipped, and flush drops the whole word.
void ForEachWord(std::string_view utf8, const std::function<void(const std::string&)>& emit) {
  std::string word;
  bool too_long = false;
  auto flush = [&] {
    if (!word.empty() && !too_long) emit(word);
    word.clear();
    too_long = false;
  };
  for (Xapian::Utf8Iterator it(utf8.data(), utf8.size()), end; it != end; ++it) {
    unsigned ch = *it;
    if (!IsWordChar(ch)) {
      flush();
      continue;
    }
    if (too_long) continue;
    Xapian::Unicode::append_utf8(word, Xapian::Unicode::tolower(ch));
    if (word.size() > kMaxWordBytes) too_long = true;
  }
  flush();
}

// Built once, on the first call, as a function-local static. A byte with no CP1252 character
// (empty UTF-8) or a non-word character keeps the zeroed entry, so it separates words. copy writes
// no NUL; length gives the size.
const std::array<Cp1252Char, 256>& Cp1252Chars() {
  static const std::array<Cp1252Char, 256> kChars = [] {
    std::array<Cp1252Char, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
      std::string utf8 = platform::Cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
      if (utf8.empty()) continue;
      unsigned ch = *Xapian::Utf8Iterator(utf8);
      if (!IsWordChar(ch)) continue;
      std::string lower;
      Xapian::Unicode::append_utf8(lower, Xapian::Unicode::tolower(ch));
      Cp1252Char& form = table[byte];
      form.word = true;
      form.length = static_cast<unsigned char>(lower.size());
      lower.copy(form.lower, sizeof form.lower);
    }
    return table;
  }();
  return kChars;
}

void ForEachWordAt(std::string_view cp1252,
                   const std::function<void(size_t, size_t, const std::string&)>& emit) {
  std::string word;
  // One word buffer serves every run, so each run reuses its storage.
  ForEachWordRun(cp1252, [&](size_t offset, size_t length) {
    if (LowerCp1252Word(cp1252.substr(offset, length), &word)) emit(offset, length, word);
  });
}

bool FitsAWord(std::string_view run) {
  // No byte lower-cases to more than 4 UTF-8 bytes, so a run of up to 16 bytes (16 × 4 = 64)
  // always fits without a lookup; longer runs sum the exact lengths.
  if (run.size() * sizeof(Cp1252Char::lower) <= kMaxWordBytes) return true;
  const std::array<Cp1252Char, 256>& chars = Cp1252Chars();
  size_t bytes = 0;
  for (char c : run) bytes += chars[static_cast<unsigned char>(c)].length;
  return bytes <= kMaxWordBytes;
}

bool LowerCp1252Word(std::string_view run, std::string* word) {
  word->clear();
  if (!FitsAWord(run)) return false;
  const std::array<Cp1252Char, 256>& chars = Cp1252Chars();
  for (char c : run) {
    const Cp1252Char& form = chars[static_cast<unsigned char>(c)];
    word->append(form.lower, form.length);
  }
  return true;
}

std::string LowerCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (Xapian::Utf8Iterator it(utf8.data(), utf8.size()), end; it != end; ++it)
    Xapian::Unicode::append_utf8(out, Xapian::Unicode::tolower(*it));
  return out;
}

std::string FieldPrefix(std::string_view name) {
  std::string prefix = "X";
  // Only ASCII a–z is raised to upper case; for example "ptva" gives "XPTVA:".
  for (char c : name) prefix += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  prefix += ':';
  return prefix;
}

// For example, type 26 gives "XPTVA:xx1a".
std::string SourceTerm(uint32_t type) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "xx%x", type);
  return FieldPrefix(kSourceField) + tag;
}

std::string UniqueTerm(uint32_t type, std::string_view handle) {
  char head[16];
  std::snprintf(head, sizeof head, "Q%x:", type);
  std::string term = head;
  // Xapian terms are at most 245 bytes; a longer handle keeps its first
  // bytes and a 64-bit FNV-1a hash of all of them.
  constexpr size_t kKeep = 200;
  // The handle is kept whole while the term is at most 220 bytes. For type 5 (head "Q5:"), a
  // 217-byte handle stays whole and a 218-byte one is hashed. A hashed term is at most a 10-byte
  // head + 200 + 17 = 227 bytes.
  if (handle.size() + term.size() <= kKeep + 20) return term.append(handle);
  // The FNV-1a 64-bit offset basis and prime.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : handle) hash = (hash ^ c) * 1099511628211ull;
  char tail[24];
  std::snprintf(tail, sizeof tail, "#%016llx", static_cast<unsigned long long>(hash));
  return term.append(handle.substr(0, kKeep)).append(tail);
}

std::string OrderKey(int64_t date, std::string_view unique_term) {
  // Flipping the sign bit makes the unsigned big-endian byte order follow the signed order: -1
  // becomes 0x7FFF…FF and 0 becomes 0x8000…00, so earlier dates sort lower.
  uint64_t bits = static_cast<uint64_t>(date) ^ (uint64_t{1} << 63);
  std::string key(8, '\0');
  for (int i = 7; i >= 0; --i, bits >>= 8) key[i] = static_cast<char>(bits & 0xFF);
  // Inverted, so that the descending order of keys lists equal dates by
  // ascending term; the end mark puts a term before the longer ones it
  // begins.
  for (char c : unique_term) key += static_cast<char>(~static_cast<unsigned char>(c));
  key += '\xFF';
  return key;
}

int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
  // The year is counted from March, so a leap day falls at the end of it. Tracing 1970-01-01: y =
  // 1969, era 4, yoe 369, doy 306, doe 135080; 4 × 146097 + 135080 − 719468 = 0.
  int64_t y = static_cast<int64_t>(year) - (month <= 2);
  // Floor division, so negative years fall in the era before them.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t days, int* year, unsigned* month, unsigned* day) {
  // The inverse of DaysFromCivil: the shift to days counted from 0000-03-01, and the same 400-year
  // eras.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*month <= 2));
}

int64_t LocalDay(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  // When the moment has no local time, the day is counted in whole 86400-second days instead.
  if (localtime_r(&t, &local) == nullptr) return seconds / 86400;
  return DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

namespace {
// digits chooses how much of the date the term holds; for day 0, tag 'D' gives "D19700101", 'M'
// gives "M197001" and 'Y' gives "Y1970".
std::string DateTerm(char tag, int64_t days, int digits) {
  int y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  char text[32];
  if (digits == 4) std::snprintf(text, sizeof text, "%c%04d", tag, y);
  if (digits == 6) std::snprintf(text, sizeof text, "%c%04d%02u", tag, y, m);
  if (digits == 8) std::snprintf(text, sizeof text, "%c%04d%02u%02u", tag, y, m, d);
  return text;
}
}  // namespace

std::string DayTerm(int64_t days) { return DateTerm('D', days, 8); }
std::string MonthTerm(int64_t days) { return DateTerm('M', days, 6); }
std::string YearTerm(int64_t days) { return DateTerm('Y', days, 4); }

}  // namespace trvidx
