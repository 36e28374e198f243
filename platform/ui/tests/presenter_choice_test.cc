#include <gtest/gtest.h>

#include "platform/desktop_presenter.h"

namespace {

using platform::ChoosePresenter;
using platform::PresenterChoice;

TEST(PresenterChoice, VariableOverSettingAndOnlyWithASession) {
  struct Case {
    const char* variable;
    const char* setting;
    bool session;
    PresenterChoice expected;
  };
  constexpr auto kTerminal = PresenterChoice::kTerminal, kDesktop = PresenterChoice::kDesktop;
  const Case kCases[] = {
      {"", "", true, kDesktop},                  // nothing asked: the desktop when there is one
      {"", "", false, kTerminal},
      {"terminal", "", true, kTerminal},
      {"", "terminal", true, kTerminal},         // the setting when the variable is not set
      {"desktop", "terminal", true, kDesktop},   // the variable wins
      {"auto", "terminal", true, kDesktop},
      {"desktop", "", false, kTerminal},         // no session: nothing to show windows on
      {"nonsense", "", true, kDesktop},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ChoosePresenter(c.variable, c.setting, c.session), c.expected)
        << "variable '" << c.variable << "' setting '" << c.setting << "' session " << c.session;
  }
}

}  // namespace
