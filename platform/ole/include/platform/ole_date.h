// Dates read and written the way the user's locale writes them.
//
// The locale is the user's default for dates: the first of LC_ALL, LC_TIME
// and LANG that is set and not empty, without its code set or modifier
// ("de_DE.UTF-8" is de_DE). "C", "POSIX" and no setting at all mean en_US.
// So «1/2/1998» is 2 January 1998 under en_US and 1 February 1998 under
// de_DE or en_GB. Texts are in the search toolkit's code page (CP1252).
#ifndef TREVALO_PLATFORM_OLE_DATE_H_
#define TREVALO_PLATFORM_OLE_DATE_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A day of the proleptic Gregorian calendar.
struct CalendarDate {
  int year;   // 100 to 9999
  int month;  // 1 to 12
  int day;    // 1 to the length of the month

  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The locale name that dates follow, e.g. "de_DE".
std::string UserDateLocale();

// Reads text as a date under the user's locale. Accepted: three numbers in
// the locale's day/month/year order separated by "/", "." or "-" (a first
// number of four digits always starts year-month-day; a two-digit year is
// 1930 to 2029), or any of the locale's own written forms («Feb 1, 1998»).
// A time of day may follow («1/2/1998 10:30», «... 10:30:15 PM») and is
// dropped. Returns nothing for anything else, including impossible days
// such as 30 February.
std::optional<CalendarDate> ReadLocaleDate(std::string_view text);

// The date in the locale's short form («2/1/98» in en_US, «01.02.98» in
// de_DE). REQUIRES: date is a valid day.
std::string WriteLocaleShortDate(const CalendarDate& date);

}  // namespace platform

#endif  // TREVALO_PLATFORM_OLE_DATE_H_
