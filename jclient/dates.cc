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

namespace {

// Building a format costs far more than using it; a page writes up to 200
// dates, so each thread keeps the one of the locale it last used.
icu::DateFormat* DateTimeFormat() {
  thread_local std::string locale_name;
  thread_local std::unique_ptr<icu::DateFormat> format;
  std::string wanted = platform::UserDateLocale();
  if (!format || wanted != locale_name) {
    format.reset(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::Locale(wanted.c_str())));
    locale_name = wanted;
  }
  return format.get();
}

}  // namespace

std::string RecordDateText(int32_t seconds) {
  icu::DateFormat* format = DateTimeFormat();
  if (format == nullptr) return {};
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
