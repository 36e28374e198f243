// Reading and writing dates under the user's locale, with ICU.
#include "platform/ole_date.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/codepage.h"

namespace platform {
namespace {

// Years outside 100..9999 are refused by MakeDate.
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
// Two-digit years below this are in the 2000s, the others in the 1900s.
constexpr int kTwoDigitYearPivot = 30;

// '\xA0' is the no-break space as a single byte, as in Windows-1252 text.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\xA0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Reads 1 to max_digits digits at s[pos]; returns how many were read.
size_t ReadNumber(std::string_view s, size_t pos, size_t max_digits, int& value) {
  // A run longer than max_digits returns 0 instead of being split. With max_digits 4, "12345" is
  // rejected rather than read as 1234.
  size_t n = 0;
  value = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) {
    if (++n > max_digits) return 0;
    value = value * 10 + (s[pos + n - 1] - '0');
  }
  return n;
}

// Only a is upper-cased, so b must already be upper case, as the AM/PM markers are.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// True when rest is empty or a time of day: [","] H[H]:MM[:SS[.fff]] [AM|PM],
// ":" or "." between the parts.
bool IsTimeOfDayOrNothing(std::string_view rest) {
  rest = TrimSpaces(rest);
  if (rest.empty()) return true;
  if (rest.front() == ',') rest = TrimSpaces(rest.substr(1));
  size_t pos = 0;
  // second stays 0 when absent, so "9:30" passes the range check.
  int hour, minute, second = 0;
  size_t n = ReadNumber(rest, pos, 2, hour);
  if (n == 0) return false;
  pos += n;
  if (pos >= rest.size() || (rest[pos] != ':' && rest[pos] != '.')) return false;
  char sep = rest[pos++];
  if (ReadNumber(rest, pos, 2, minute) != 2) return false;
  pos += 2;
  // A seconds part must use the same separator as the minutes: "14:05:30" passes, "14:05.30" does
  // not.
  if (pos < rest.size() && rest[pos] == sep) {
    if (ReadNumber(rest, pos + 1, 2, second) != 2) return false;
    pos += 3;
    if (pos < rest.size() && rest[pos] == '.') {
      int fraction;
      size_t f = ReadNumber(rest, pos + 1, 9, fraction);
      if (f == 0) return false;
      pos += 1 + f;
    }
  }
  std::string_view marker = TrimSpaces(rest.substr(pos));
  bool twelve_hour = false;
  for (std::string_view m : {"AM", "PM", "A.M.", "P.M."})
    if (EqualsNoCase(marker, m)) twelve_hour = true;
  if (!marker.empty() && !twelve_hour) return false;
  if (minute > 59 || second > 59) return false;
  // A marker limits hour to 1..12 ("13:00 PM" fails); without one the range is 0..23.
  return twelve_hour ? hour >= 1 && hour <= 12 : hour <= 23;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::optional<CalendarDate> MakeDate(int year, int month, int day) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1) return std::nullopt;
  // February gains a day only in leap years: 1900 gives 28 days, 2000 gives 29.
  int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  if (day > last) return std::nullopt;
  return CalendarDate{year, month, day};
}

icu::Locale DateLocale() { return icu::Locale(UserDateLocale().c_str()); }

// A date format of the locale on the Gregorian calendar in GMT, so that a
// day read or written never shifts with the local time zone or calendar.
std::unique_ptr<icu::DateFormat> MakeFormat(icu::DateFormat::EStyle date_style,
                                            icu::DateFormat::EStyle time_style,
                                            const icu::Locale& locale) {
  std::unique_ptr<icu::DateFormat> format(
      time_style == icu::DateFormat::kNone
          ? icu::DateFormat::createDateInstance(date_style, locale)
          : icu::DateFormat::createDateTimeInstance(date_style, time_style, locale));
  if (!format) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  // GMT with the Gregorian calendar keeps a parsed or formatted day from shifting with the local
  // time zone.
  auto calendar = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), locale, status);
  if (U_FAILURE(status)) return nullptr;
  format->adoptCalendar(calendar.release());
  return format;
}

// The order of day ('d'), month ('M') and year ('y') in the locale's short
// date pattern; day-month-year when the pattern cannot be had.
std::array<char, 3> NumericOrder(const icu::Locale& locale) {
  std::array<char, 3> order = {'d', 'M', 'y'};
  auto format = MakeFormat(icu::DateFormat::kShort, icu::DateFormat::kNone, locale);
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (!simple) return order;
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  size_t found = 0;
  bool quoted = false;
  // Text inside apostrophes is literal in ICU patterns and is skipped. 'L' is the standalone
  // month. Only the first occurrence of each field counts: "M/d/yy" gives M, d, y.
  for (int32_t i = 0; i < pattern.length() && found < 3; ++i) {
    char16_t c = pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (quoted) continue;
    char field = c == u'd' ? 'd' : (c == u'M' || c == u'L') ? 'M' : c == u'y' ? 'y' : 0;
    if (field == 0) continue;
    bool seen = false;
    for (size_t k = 0; k < found; ++k) seen = seen || order[k] == field;
    if (!seen) order[found++] = field;
  }
  // A pattern lacking one of the three fields falls back to day-month-year.
  return found == 3 ? order : std::array<char, 3>{'d', 'M', 'y'};
}

// Three numbers with one separator ("/", "." or "-"), then perhaps a time.
std::optional<CalendarDate> ReadNumericDate(std::string_view text, const icu::Locale& locale) {
  std::array<int, 3> value;
  std::array<size_t, 3> digits;
  size_t pos = 0;
  char sep = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size()) return std::nullopt;
      char c = text[pos];
      // The first separator fixes which separator the second must match, so "1/2.98" is refused.
      if (i == 1 && c != '/' && c != '.' && c != '-') return std::nullopt;
      if (i == 1) sep = c;
      if (c != sep) return std::nullopt;
      ++pos;
    }
    digits[i] = ReadNumber(text, pos, 4, value[i]);
    if (digits[i] == 0) return std::nullopt;
    pos += digits[i];
  }
  if (!IsTimeOfDayOrNothing(text.substr(pos))) return std::nullopt;

  // A first number of three or four digits is taken as year-month-day ("1998-02-01") whatever the
  // locale. Otherwise the locale order applies: with en_US, "1/2/98" reads as January 2, and 98
  // becomes 1998.
  std::array<char, 3> order = digits[0] >= 3 ? std::array<char, 3>{'y', 'M', 'd'} : NumericOrder(locale);
  int year = 0, month = 0, day = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (order[i] == 'd') day = value[i];
    if (order[i] == 'M') month = value[i];
    if (order[i] == 'y') {
      year = value[i];
      // Two-digit years: 29 gives 2029, 30 gives 1930.
      if (digits[i] <= 2) year += year < kTwoDigitYearPivot ? 2000 : 1900;
    }
  }
  return MakeDate(year, month, day);
}

// The locale's written forms («Feb 1, 1998», «1. Februar 1998»).
std::optional<CalendarDate> ReadWrittenDate(std::string_view text, const icu::Locale& locale) {
  // The input is taken as Windows-1252 and converted to UTF-8 before ICU reads it.
  icu::UnicodeString input = icu::UnicodeString::fromUTF8(Cp1252ToUtf8(text));
  // Styles are tried from short to full. The first strict parse that consumes a prefix, leaves
  // only a time or nothing, and yields a valid AD date wins.
  for (auto style : {icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::DateFormat::kLong,
                     icu::DateFormat::kFull}) {
    auto format = MakeFormat(style, icu::DateFormat::kNone, locale);
    if (!format) continue;
    format->setLenient(false);
    icu::ParsePosition position(0);
    UDate when = format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() == 0) continue;
    std::string rest;
    input.tempSubString(position.getIndex()).toUTF8String(rest);
    if (!IsTimeOfDayOrNothing(rest)) continue;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), status);
    calendar.setTime(when, status);
    // Dates before the common era are skipped.
    if (U_FAILURE(status) || calendar.get(UCAL_ERA, status) != icu::GregorianCalendar::AD) continue;
    // ICU counts months from 0, hence the + 1.
    auto date = MakeDate(calendar.get(UCAL_YEAR, status), calendar.get(UCAL_MONTH, status) + 1,
                         calendar.get(UCAL_DATE, status));
    if (date && U_SUCCESS(status)) return date;
  }
  return std::nullopt;
}

}  // namespace

std::string UserDateLocale() {
  std::string name;
  // The first variable that is set and not empty wins.
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // Drops the codeset and modifier: "de_DE.UTF-8" gives "de_DE".
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US";
  return name;
}

std::optional<CalendarDate> ReadLocaleDate(std::string_view text) {
  text = TrimSpaces(text);
  if (text.empty()) return std::nullopt;
  icu::Locale locale = DateLocale();
  // The numeric forms are tried first; the locale's written forms are tried only when those fail.
  if (auto date = ReadNumericDate(text, locale)) return date;
  return ReadWrittenDate(text, locale);
}

std::string WriteLocaleShortDate(const CalendarDate& date) {
  icu::Locale locale = DateLocale();
  auto format = MakeFormat(icu::DateFormat::kShort, icu::DateFormat::kNone, locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), status);
  // Clearing first zeroes the time fields, so the instant is midnight GMT of that day. ICU months
  // count from 0.
  calendar.clear();
  calendar.set(date.year, date.month - 1, date.day);
  UDate when = calendar.getTime(status);
  if (!format || U_FAILURE(status)) {
    // Without ICU's data the day is still written, in the numeric form.
    char text[16];
    // Day, month, then year, zero-padded: 1 February 1998 gives "01/02/1998".
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day, date.month, date.year);
    return text;
  }
  icu::UnicodeString out;
  format->format(when, out);
  std::string utf8;
  out.toUTF8String(utf8);
  // ICU's UTF-8 output is converted to Windows-1252 for the caller.
  return Utf8ToCp1252(utf8);
}

}  // namespace platform
