/*
 * Exercises notification icons against a scripted presenter. Each test installs a
 * ScriptedPresenter through PresenterScope, makes an owner window, and drives Shell_NotifyIcon
 * with records built by Record. Clicks made with ClickNotifyIcon come back as callback messages
 * posted to the owner, which Drain collects without dispatching. Each add, modify and delete is
 * checked through the presenter's seen log and its icon events. The second test sends bad requests
 * that must fail with a given last-error and reach nothing. It also checks that an icon whose
 * owner window is gone disappears at the next click.
 */
#include "platform/notify_icon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

// One file-scope Sandbox, built during static initialization, so before any test in this program
// runs.
const trvtest::Sandbox kSandbox;

// Sets the presenter for one test and clears it to nullptr in the destructor, so a test that
// returns early on a failed ASSERT leaves no presenter for the next test.
class PresenterScope {
 public:
  explicit PresenterScope(std::shared_ptr<Presenter> p) { SetPresenter(std::move(p)); }
  ~PresenterScope() { SetPresenter(nullptr); }
};

constexpr char kEven[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)";
constexpr char kOdd[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><circle cx="8" cy="8" r="8"/></svg>)";
// Two SVG icons with resource ids 104 and 118. The length drops the literal's terminating NUL, so
// it counts the SVG text alone.
const IconResource kIcons[] = {
    {104, nullptr, "image/svg+xml", reinterpret_cast<const unsigned char*>(kEven), sizeof kEven - 1},
    {118, nullptr, "image/svg+xml", reinterpret_cast<const unsigned char*>(kOdd), sizeof kOdd - 1},
};
// A resource table that holds icons only; the three empty groups before them stay empty.
const TrevaloResourceTable kTable = MakeResourceTable({}, {}, {}, kIcons);

// The message number the owner receives for icon clicks; every drained message must carry it.
constexpr UINT kCallback = 1124;

// Always describes icon id 104, so add, modify and delete in a test address the same icon. strncpy
// copies at most sizeof szTip - 1 characters and leaves the last byte as the record was built.
NOTIFYICONDATA Record(HWND owner, UINT flags, HICON icon, const char* tip) {
  NOTIFYICONDATA data;
  data.hWnd = owner;
  data.uID = 104;
  data.uFlags = flags;
  data.uCallbackMessage = kCallback;
  data.hIcon = icon;
  std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
  return data;
}

// Removes every message queued for the window in posting order. An empty result means nothing was
// posted.
std::vector<MSG> Drain(HWND window) {
  std::vector<MSG> out;
  MSG msg;
  while (PeekMessage(&msg, window, PM_REMOVE)) out.push_back(msg);
  return out;
}

TEST(NotifyIcon, AddModifyDeleteAndClicks) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  ResourceSource resources(&kTable);
  HICON even = LoadIcon(resources, 104), odd = LoadIcon(resources, 118);
  HWND owner = CreateWindow("Dispatcher", {});
  ASSERT_NE(owner, nullptr);

  // The icon is added with message, icon and tip, so later records that carry fewer flags change
  // only their part.
  NOTIFYICONDATA data = Record(owner, NIF_MESSAGE | NIF_ICON | NIF_TIP, even, "Trevalo CD-ROM Query Dispatcher");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
  // Clicks arrive as the callback message: wParam the icon id, lParam the mouse message.
  EXPECT_TRUE(ClickNotifyIcon(owner, 104, IconClick::kRight));
  // Both clicks are queued before anything is drained, so the loop below sees all six mouse
  // messages in click order.
  EXPECT_TRUE(ClickNotifyIcon(owner, 104, IconClick::kDouble));
  std::vector<LPARAM> mouse;
  for (const MSG& m : Drain(owner)) {
    EXPECT_EQ(m.message, kCallback);
    EXPECT_EQ(m.wParam, 104u);
    mouse.push_back(m.lParam);
  }
  // A right click expands to down and up. A double click expands to down, up, double-click and up.
  const std::vector<LPARAM> kMouse = {WM_RBUTTONDOWN, WM_RBUTTONUP,     WM_LBUTTONDOWN,
                                      WM_LBUTTONUP,   WM_LBUTTONDBLCLK, WM_LBUTTONUP};
  EXPECT_EQ(mouse, kMouse);

  // A record carries only what its flags say: the tip changes, the icon stays.
  data = Record(owner, NIF_TIP, odd, "Trevalo Query Dispatcher - 1 Connection");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &data));
  // Only NIF_ICON is set, so the empty tip is ignored. The log below shows the previous tip with
  // icon 118.
  data = Record(owner, NIF_ICON, odd, "");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &data));
  // The tip is cut to 63 characters even when the record has no NUL.
  data = Record(owner, NIF_TIP, nullptr, "");
  // The memset also overwrites the byte strncpy left at the end, so no terminator is anywhere in
  // szTip.
  std::memset(data.szTip, 'x', sizeof data.szTip);
  // hIcon is nullptr here, but NIF_ICON is not set, so the icon stays 118, as the expected log
  // shows.
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &data));
  // Delete takes the same record. Its flags do not matter, and the log reports the icon and tip as
  // they were last set.
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
  // With the icon gone, the click finds nothing and posts nothing.
  EXPECT_FALSE(ClickNotifyIcon(owner, 104, WM_LBUTTONUP));
  EXPECT_TRUE(Drain(owner).empty());

  // The number in each entry follows the icon's resource id, 104 for the square and 118 for the
  // circle, not the record's uID. It is 0 when no icon was given, as in the next test.
  const std::vector<std::string> kSeen = {
      "icon added 104: Trevalo CD-ROM Query Dispatcher",
      "icon modified 104: Trevalo Query Dispatcher - 1 Connection",
      "icon modified 118: Trevalo Query Dispatcher - 1 Connection",
      "icon modified 118: " + std::string(63, 'x'),
      "icon deleted 118: " + std::string(63, 'x'),
  };
  EXPECT_EQ(scripted->seen(), kSeen);
  // Icon events always report the record's uID 104 and the owner, whatever icon is shown.
  for (const NotifyIconEvent& e : scripted->icon_events()) {
    EXPECT_EQ(e.owner, owner);
    EXPECT_EQ(e.id, 104u);
  }
  DestroyWindow(owner);
}

TEST(NotifyIcon, BadRequestsChangeNothing) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  HWND owner = CreateWindow("Dispatcher", {});
  // No icon, so the presenter reports it as "icon added 0".
  NOTIFYICONDATA shown = Record(owner, NIF_MESSAGE | NIF_TIP, nullptr, "shown");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &shown));

  NOTIFYICONDATA short_record = shown;
  // A record that declares a size of 88 bytes is refused before anything is looked up.
  short_record.cbSize = 88;
  NOTIFYICONDATA other = shown;
  other.uID = 105;
  NOTIFYICONDATA no_window = Record(nullptr, NIF_TIP, nullptr, "x");
  // The address of a stack record, cast to HICON, is a handle that was never loaded.
  NOTIFYICONDATA bad_icon = Record(owner, NIF_ICON, reinterpret_cast<HICON>(&shown), "x");
  struct Case {
    const char* what;
    uint32_t action;
    const NOTIFYICONDATA* data;
    uint32_t error;
  };
  // The "second add" case re-adds the icon that is already shown. The "other" record differs only
  // in uID 105, which was never added.
  const Case kCases[] = {
      {"no record", NIM_ADD, nullptr, ERROR_INVALID_PARAMETER},
      {"record of another size", NIM_MODIFY, &short_record, ERROR_INVALID_PARAMETER},
      {"unknown action", 7, &shown, ERROR_INVALID_PARAMETER},
      {"second add", NIM_ADD, &shown, ERROR_ALREADY_EXISTS},
      {"modify an icon not shown", NIM_MODIFY, &other, ERROR_INVALID_PARAMETER},
      {"delete an icon not shown", NIM_DELETE, &other, ERROR_INVALID_PARAMETER},
      {"owner that is no window", NIM_ADD, &no_window, ERROR_INVALID_WINDOW_HANDLE},
      {"icon handle of nothing", NIM_MODIFY, &bad_icon, ERROR_INVALID_ICON_HANDLE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Clearing the error first means a code left over from the previous case cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_FALSE(Shell_NotifyIcon(c.action, c.data));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Only the first add reached the presenter; none of the failed requests did.
  EXPECT_EQ(scripted->seen(), std::vector<std::string>{"icon added 0: shown"});

  // An icon whose owner is gone leaves at the first click on it.
  DestroyWindow(owner);
  // The click finds the owner destroyed, deletes the icon, reports the deletion to the presenter
  // and returns false. The later NIM_DELETE then fails because nothing is left.
  EXPECT_FALSE(ClickNotifyIcon(owner, 104, IconClick::kLeft));
  EXPECT_EQ(scripted->seen().back(), "icon deleted 0: shown");
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &shown));
}

}  // namespace
