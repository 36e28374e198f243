// The prefix that starts every log entry, "<stamp>, <unit>, line <n>,\t",
// and its time stamp: "%d-%b-%Y %H:%M.%S" with the English month names
// whatever locale the host program has set («26-Jun-1998 12:46.23»).
// Header-only, so that agents, which log through the function they are
// handed, write the same prefix.
#ifndef TREVALO_TRVCMN_LOG_STAMP_H_
#define TREVALO_TRVCMN_LOG_STAMP_H_

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace trvcmn {

inline std::string LogTimeStamp(const std::tm& time) {
  // strftime's %b would follow the process's LC_TIME.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* month = time.tm_mon >= 0 && time.tm_mon < 12 ? kMonths[time.tm_mon] : "???";
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%s-%04d %02d:%02d.%02d", time.tm_mday, month,
                time.tm_year + 1900, time.tm_hour, time.tm_min, time.tm_sec);
  return stamp;
}

// The current local time as a log time stamp.
inline std::string LogTimeStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LogTimeStamp(local);
}

// The prefix of an entry written now by the code unit `unit` at call site
// `line`.
inline std::string LogEntryPrefix(std::string_view unit, int line) {
  char place[32];
  std::snprintf(place, sizeof place, ", line %d,\t", line);
  std::string prefix = LogTimeStampNow();
  prefix += ", ";
  prefix += unit;
  prefix += place;
  return prefix;
}

}  // namespace trvcmn

#endif  // TREVALO_TRVCMN_LOG_STAMP_H_
