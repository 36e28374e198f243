// The dispatcher in this test's own process: loaded once, its count kept
// at 0 between tests. What ends the process is tested in host_test.cc.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message_queue.h"
#include "platform/module.h"
#include "platform/notify_icon.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

const trvtest::Sandbox kSandbox;

constexpr char kCaption[] = "Trevalo Search CD-ROM Toolkit Query Dispatcher";
constexpr uint32_t kExit = 1011, kAbout = 40002;

class DispatcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    presenter_ = std::make_shared<ScriptedPresenter>();
    SetPresenter(presenter_);
    library_ = LoadLibrary(std::string(std::getenv("TREVALO_TEST_BIN")) + "/ptvdll.so");
    ASSERT_NE(library_, nullptr) << ModuleErrorText();
    open_ = GetProc<intptr_t (*)()>(library_, "OpenConnection");
    close_ = GetProc<intptr_t (*)()>(library_, "CloseConnection");
    ASSERT_TRUE(open_ && close_);
    open_();  // the window exists from here on
    close_();
    window_ = FindWindow(kCaption);
    ASSERT_NE(window_, nullptr);
  }

  // A message sent to the dispatcher window is handled only once its
  // thread is back in its loop: what a test started there has finished,
  // and nothing of it runs on while the program ends.
  void TearDown() override {
    open_();
    close_();
  }

  // The icon as the presenter saw it last.
  static NotifyIconEvent LastIcon() {
    std::vector<NotifyIconEvent> events = presenter_->icon_events();
    return events.empty() ? NotifyIconEvent{} : events.back();
  }

  // Waits until done() holds: the dispatcher thread handles clicks in its
  // own time. A dispatcher that never gets there fails by the test's
  // time limit.
  template <typename Fn>
  static void WaitUntil(Fn done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The result the dialog ended with, once it has.
  static intptr_t EndOf(HWND dialog) {
    intptr_t result = -100;
    WaitUntil([&] {
      for (const auto& [window, r] : presenter_->ended_dialogs()) {
        if (window == dialog) result = r;
      }
      return result != -100;
    });
    return result;
  }

  static inline std::shared_ptr<ScriptedPresenter> presenter_;
  static inline HMODULE library_ = nullptr;
  static inline intptr_t (*open_)() = nullptr;
  static inline intptr_t (*close_)() = nullptr;
  static inline HWND window_ = nullptr;
};

TEST_F(DispatcherTest, TipAndIconFollowTheCount) {
  struct Step {
    bool open;
    const char* tip;
    uint32_t icon;
  };
  // From 0 up to 3, down below 0 and back.
  constexpr Step kSteps[] = {
      {true, "Trevalo Query Dispatcher - 1 Connection", 118},
      {true, "Trevalo Query Dispatcher - 2 Connections", 104},
      {true, "Trevalo Query Dispatcher - 3 Connections", 118},
      {false, "Trevalo Query Dispatcher - 2 Connections", 104},
      {false, "Trevalo Query Dispatcher - 1 Connection", 118},
      {false, "Trevalo CD-ROM Query Dispatcher", 104},
      {false, "Trevalo Query Dispatcher - -1 Connections", 118},
      {true, "Trevalo CD-ROM Query Dispatcher", 104},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.tip);
    (step.open ? open_ : close_)();
    NotifyIconEvent icon = LastIcon();
    EXPECT_EQ(icon.action, NotifyIconEvent::Action::kModified);
    EXPECT_EQ(icon.owner, window_);
    EXPECT_EQ(icon.id, 104u);  // the icon's own id never changes
    EXPECT_EQ(icon.tip, step.tip);
    ASSERT_NE(icon.icon, nullptr);
    EXPECT_EQ(icon.icon->id, step.icon);
    EXPECT_STREQ(icon.icon->media_type, "image/svg+xml");
  }
}

TEST_F(DispatcherTest, WindowIsHiddenAndShowsTheIconFirst) {
  EXPECT_FALSE(IsWindowVisible(window_));
  std::vector<NotifyIconEvent> events = presenter_->icon_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().action, NotifyIconEvent::Action::kAdded);
  EXPECT_EQ(events.front().tip, "Trevalo CD-ROM Query Dispatcher");
  ASSERT_NE(events.front().icon, nullptr);
  EXPECT_EQ(events.front().icon->id, 104u);
  // Closing the window or pressing Hide only hides it.
  ShowWindow(window_, SW_SHOW);
  EXPECT_EQ(SendMessage(window_, WM_CLOSE, 0, 0), 1);
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_TRUE(IsWindow(window_));
}

TEST_F(DispatcherTest, RightClickOpensTheMenuOtherClicksDoNothing) {
  size_t menus = presenter_->menus().size();
  ASSERT_TRUE(ClickNotifyIcon(window_, 104, IconClick::kDouble));
  presenter_->QueueMenuChoice(0);
  ASSERT_TRUE(ClickNotifyIcon(window_, 104, IconClick::kRight));
  // The clicks reach the window in order: by the time the right click's
  // menu shows, the double click has been handled, without a menu.
  WaitUntil([&] { return presenter_->menus().size() > menus; });
  std::vector<MenuRequest> shown = presenter_->menus();
  ASSERT_EQ(shown.size(), menus + 1);
  const MenuRequest& menu = shown.back();
  EXPECT_EQ(menu.owner, window_);
  ASSERT_EQ(menu.lines.size(), 2u);
  EXPECT_EQ(menu.lines[0].text, "Exit");
  EXPECT_EQ(menu.lines[0].command, kExit);
  EXPECT_EQ(menu.lines[1].text, "About ...");
  EXPECT_EQ(menu.lines[1].command, kAbout);
}

TEST_F(DispatcherTest, SecondAboutLeavesOneMovedToTheCursor) {
  SetCursorPos(1200, 900);
  presenter_->QueueMenuChoice(kAbout);
  ASSERT_TRUE(ClickNotifyIcon(window_, 104, IconClick::kRight));
  std::shared_ptr<DialogDriver> about = presenter_->WaitForDialog(100);
  ASSERT_NE(about, nullptr);
  HWND first = about->window();
  DialogSnapshot shot = about->Snapshot();
  auto text = [&](int id) {
    for (const ControlState& c : shot.controls)
      if (c.id == id) return c.text;
    return std::string("(none)");
  };
  EXPECT_EQ(text(1012), "1.0\n");
  EXPECT_EQ(text(1033), "Build 108\n");
  EXPECT_EQ(text(1034), "Fri Jun 26 12:46:23 1998 ");
  EXPECT_EQ(GetParent(first), nullptr);  // no owner

  // A second About box brings the first to the front, moved to the
  // cursor, and ends at once without being shown.
  auto fronts = [&] {
    size_t n = 0;
    for (const WindowEvent& e : presenter_->window_events()) n += e.window == first && e.change == "brought to front";
    return n;
  };
  size_t before = fronts();
  SetCursorPos(800, 600);
  presenter_->QueueMenuChoice(kAbout);
  ASSERT_TRUE(ClickNotifyIcon(window_, 104, IconClick::kRight));
  WaitUntil([&] { return fronts() > before; });
  RECT rect;
  ASSERT_TRUE(GetWindowRect(first, &rect));
  EXPECT_EQ(rect.right, 800);
  EXPECT_EQ(rect.bottom, 600);
  EXPECT_GT(rect.right - rect.left, 0);

  // Near the screen's corner it stays on the screen.
  before = fronts();
  SetCursorPos(5, 5);
  presenter_->QueueMenuChoice(kAbout);
  ASSERT_TRUE(ClickNotifyIcon(window_, 104, IconClick::kRight));
  WaitUntil([&] { return fronts() > before; });
  ASSERT_TRUE(GetWindowRect(first, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);

  EXPECT_FALSE(about->ended());
  size_t abouts = 0;
  for (const DialogSnapshot& shot : presenter_->dialogs()) abouts += shot.template_id == 100;
  EXPECT_EQ(abouts, 1u);
  ASSERT_TRUE(about->Press(1));
  EXPECT_EQ(EndOf(first), 1);
  // Closed, it is no longer the open one: the next About box shows.
  presenter_->QueueMenuChoice(kAbout);
  ASSERT_TRUE(ClickNotifyIcon(window_, 104, IconClick::kRight));
  std::shared_ptr<DialogDriver> again = presenter_->WaitForDialog(100);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->window(), first);
  ASSERT_TRUE(again->Press(1));
  EXPECT_EQ(EndOf(again->window()), 1);
}

TEST_F(DispatcherTest, ExitAnsweredNoKeepsTheHost) {
  presenter_->QueueMenuChoice(kExit);
  ASSERT_TRUE(ClickNotifyIcon(window_, 104, IconClick::kRight));
  std::shared_ptr<DialogDriver> confirm = presenter_->WaitForDialog(103);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->Snapshot().caption, "Exit Trevalo Search CD-ROM Toolkit Query Dispatcher?");
  EXPECT_EQ(GetParent(confirm->window()), window_);
  ASSERT_TRUE(confirm->Press(2));
  EXPECT_EQ(EndOf(confirm->window()), 2);
  // Still counting: the icon is there and answers.
  open_();
  EXPECT_EQ(LastIcon().action, NotifyIconEvent::Action::kModified);
  close_();
  EXPECT_EQ(LastIcon().tip, "Trevalo CD-ROM Query Dispatcher");
}

}  // namespace
