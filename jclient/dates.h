// Dates of requests and records, in the user's locale.
#ifndef TREVALO_JCLIENT_DATES_H_
#define TREVALO_JCLIENT_DATES_H_

#include <cstdint>
#include <string>

namespace jclient {

// Reads a request's date under the user's locale (a time part is allowed
// and dropped) and rewrites it as dd/mm/yyyy. An empty date stays empty.
// False, and the text unchanged, when it is not a date.
bool NormaliseDate(std::string* date);

// A record's date (seconds since 1970-01-01 00:00 UTC) as local date and
// time of day in the user's locale's short form, in CP1252.
std::string RecordDateText(int32_t seconds);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_DATES_H_
