// The user's language identifier, through ICU's table of locale identifiers.
#include "platform/lang_id.h"

#include <unicode/uloc.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

constexpr LANGID kUsEnglish = 0x409;

std::string UserMessagesLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

}  // namespace

LANGID GetSystemDefaultLangID() {
  std::string name = UserMessagesLocale();
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return kUsEnglish;
  // The locale identifier's low word is the language identifier.
  auto lang = static_cast<LANGID>(uloc_getLCID(name.c_str()) & 0xFFFF);
  return lang != 0 ? lang : kUsEnglish;
}

}  // namespace platform
