// Request dates through the platform's locale date reader; record dates
// through ICU's date-time format for the same locale.
#include "dates.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>

#include "platform/codepage.h"
#include "platform/ole_date.h"

namespace jclient {

bool NormaliseDate(std::string* date) {
  if (date->empty()) return true;
  std::optional<platform::CalendarDate> day = platform::ReadLocaleDate(*date);
  if (!day) return false;
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day->day, day->month, day->year);
  *date = text;
  return true;
}

std::string RecordDateText(int32_t seconds) {
  icu::Locale locale(platform::UserDateLocale().c_str());
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kMedium,
                                              locale));
  if (!format) return {};
  icu::UnicodeString text;
  format->format(static_cast<UDate>(seconds) * 1000.0, text);
  std::string utf8;
  text.toUTF8String(utf8);
  // Newer locale data puts narrow or no-break spaces before "AM"/"PM",
  // which the 8-bit code page lacks; a plain space reads the same.
  for (std::string_view wide : {"\xE2\x80\xAF", "\xC2\xA0"}) {
    for (size_t at; (at = utf8.find(wide)) != std::string::npos;) utf8.replace(at, wide.size(), " ");
  }
  return platform::Utf8ToCp1252(utf8);
}

}  // namespace jclient
