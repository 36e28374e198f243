/*
 * Checks that GetSystemDefaultLangID follows the first of LC_ALL, LC_MESSAGES and LANG that is set
 * and not empty, saving the three variables before the cases and restoring them afterwards.
 */
#include "platform/lang_id.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(LangId, FromTheFirstLocaleVariableSet) {
  constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    platform::LANGID expected;
  };
  // Code sets and modifiers are cut off before the lookup. C, POSIX, no setting at all and a name
  // with no identifier each give the 0x409 fallback.
  constexpr Case kCases[] = {
      {"en_US.UTF-8", nullptr, nullptr, 0x409},
      {"de_DE.UTF-8", "fr_FR", "en_US", 0x407},
      {nullptr, "fr_FR@euro", "de_DE", 0x40C},
      {"", "", "en_GB.ISO-8859-1", 0x809},  // empty values do not count
      {nullptr, nullptr, nullptr, 0x409},
      {"C.UTF-8", nullptr, "de_DE", 0x409},
      {"POSIX", nullptr, nullptr, 0x409},
      {"xx_YY", nullptr, nullptr, 0x409},  // no identifier for it
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_messages ? c.lc_messages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    const char* values[] = {c.lc_all, c.lc_messages, c.lang};
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (values[i]) setenv(kVariables[i], values[i], 1);
      else unsetenv(kVariables[i]);
    }
    EXPECT_EQ(platform::GetSystemDefaultLangID(), c.expected);
  }
  // The loop uses only EXPECT checks, so a failing case still reaches this restore.
  for (size_t i = 0; i < std::size(kVariables); ++i) {
    if (saved[i]) setenv(kVariables[i], saved[i]->c_str(), 1);
    else unsetenv(kVariables[i]);
  }
}

}  // namespace
