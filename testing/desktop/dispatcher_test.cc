// The dispatcher on a desktop, as its host loads it: after one connection
// its icon is on the session bus with the count in its tip, and the icon's
// menu opens the About box.
#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"
#include "platform/module.h"
// Last: it brings GLib, whose TRUE and FALSE are macros.
#include "desktop_session.h"

namespace {

using namespace desktop_session;

TEST(DispatcherDesktop, IconOnTheBusAndAboutBox) {
  Watcher panel;
  HMODULE ptvdll = LoadLibrary("ptvdll");
  ASSERT_NE(ptvdll, nullptr) << ModuleErrorText();
  auto open = GetProc<intptr_t (*)()>(ptvdll, "OpenConnection");
  ASSERT_NE(open, nullptr);
  open();
  std::string item = panel.Item();
  ASSERT_FALSE(item.empty()) << "no item registered with the watcher";
  std::string tip;
  EXPECT_TRUE(WaitFor([&] { return (tip = ToolTip(panel, item)) == "Trevalo Query Dispatcher - 1 Connection"; }))
      << tip;
  ChooseAbout(panel, item);
  ShownWindow about;
  ASSERT_TRUE(WaitForWindow("About Trevalo Search CD-ROM Toolkit Query Dispatcher", &about));
  const ShownControl* ok = ControlOf(about, IDOK, "button");
  ASSERT_NE(ok, nullptr);
  Click("About Trevalo Search CD-ROM Toolkit Query Dispatcher", *ok);
  EXPECT_TRUE(WaitFor([&] { return !ReadDesktopWindow("About Trevalo Search CD-ROM Toolkit Query Dispatcher", &about); }));
}

}  // namespace
