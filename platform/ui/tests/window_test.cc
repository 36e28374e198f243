/*
 * Tests top-level windows: show commands and the presenter events and queued messages they cause,
 * lookup by exact caption, and destruction. Windows owned by other processes are tested through
 * ui_window_helper children, and Helper reads each child's output lines to see what reached its
 * window. Those tests cover finding, restoring, activating and posting to another process's
 * window, finding its modal popup, its window vanishing when its owner is killed, and a search
 * preferring the newest owner.
 */
#include "platform/window.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

// The program's own runtime folder: its windows meet only its own helpers.
const trvtest::Sandbox kSandbox;

// Installs the presenter with SetPresenter for the scope's lifetime and clears it at the end, so
// no later test inherits it.
class PresenterScope {
 public:
  explicit PresenterScope(std::shared_ptr<Presenter> p) { SetPresenter(std::move(p)); }
  ~PresenterScope() { SetPresenter(nullptr); }
};

// Formats each recorded window event as "caption: change" so the history compares as a list of
// strings.
std::vector<std::string> Changes(const ScriptedPresenter& p) {
  std::vector<std::string> out;
  for (const WindowEvent& e : p.window_events()) out.push_back(e.caption + ": " + e.change);
  return out;
}

// Removes every message queued for this thread, for any window, until PeekMessage finds none.
std::vector<MSG> Drain() {
  std::vector<MSG> out;
  MSG msg;
  while (PeekMessage(&msg, nullptr, PM_REMOVE)) out.push_back(msg);
  return out;
}

TEST(Window, ShowCommands) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  HWND w = CreateWindow("Show test", {});
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindowVisible(w));  // created hidden
  struct Case {
    int command;
    bool returns;  // visible before
    bool visible;
    bool iconic;
  };
  // returns is whether the window was visible before the call. For example, SW_SHOW on the hidden
  // new window returns false, and SW_MINIMIZE then returns true, leaving it visible and iconic.
  // SW_HIDE clears both flags.
  constexpr Case kCases[] = {
      {SW_SHOW, false, true, false},    {SW_MINIMIZE, true, true, true},      {SW_RESTORE, true, true, false},
      {SW_HIDE, true, false, false},    {SW_SHOWMINIMIZED, false, true, true}, {SW_SHOWNORMAL, true, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(ShowWindow(w, c.command), c.returns);
    EXPECT_EQ(IsWindowVisible(w), c.visible);
    EXPECT_EQ(IsIconic(w), c.iconic);
  }
  EXPECT_TRUE(SetForegroundWindow(w));
  EXPECT_EQ(GetForegroundWindow(), w);
  // SW_SHOWNORMAL on the minimized window is reported as "restored". Bringing the window to the
  // front is one more change.
  const std::vector<std::string> kChanges = {
      "Show test: shown",     "Show test: minimized", "Show test: restored",        "Show test: hidden",
      "Show test: shown",     "Show test: minimized", "Show test: restored",        "Show test: brought to front",
  };
  EXPECT_EQ(Changes(*scripted), kChanges);
  // The window's thread hears of each change as a message.
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const MSG& m : Drain()) {
    EXPECT_EQ(m.hwnd, w);
    got.emplace_back(m.message, m.wParam);
  }
  // Each change above also queued one message: showing or hiding gives WM_SHOWWINDOW 1 or 0,
  // minimizing or restoring gives WM_SIZE, and bringing to the front gives WM_ACTIVATE.
  const std::vector<std::pair<UINT, WPARAM>> kMessages = {
      {WM_SHOWWINDOW, 1}, {WM_SIZE, SIZE_MINIMIZED}, {WM_SIZE, SIZE_RESTORED}, {WM_SHOWWINDOW, 0},
      {WM_SHOWWINDOW, 1}, {WM_SIZE, SIZE_MINIMIZED}, {WM_SIZE, SIZE_RESTORED}, {WM_ACTIVATE, WA_ACTIVE},
  };
  EXPECT_EQ(got, kMessages);
  EXPECT_TRUE(DestroyWindow(w));
  // Destroying the foreground window leaves no foreground window.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST(Window, FindByExactCaption) {
  HWND w = CreateWindow("Trevalo Search Lindor 97 Indexer", {});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(FindWindow("Trevalo Search Lindor 97 Indexer"), w);
  EXPECT_EQ(GetWindowText(w), "Trevalo Search Lindor 97 Indexer");
  EXPECT_EQ(GetWindowProcessId(w), getpid());
  // Matching is exact. A different case, a prefix or an empty caption finds nothing and sets
  // ERROR_FILE_NOT_FOUND.
  for (const char* other : {"trevalo search lindor 97 indexer", "Trevalo Search Lindor 97", ""}) {
    SCOPED_TRACE(other);
    SetLastError(0);
    EXPECT_EQ(FindWindow(other), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
  ASSERT_TRUE(SetWindowText(w, "Renamed"));
  // After a rename the window is found only under its new caption.
  EXPECT_EQ(FindWindow("Trevalo Search Lindor 97 Indexer"), nullptr);
  EXPECT_EQ(FindWindow("Renamed"), w);
  EXPECT_TRUE(DestroyWindow(w));
}

TEST(Window, DestroySendsDestroyAndWithdraws) {
  std::vector<UINT> seen;
  HWND w = CreateWindow("Destroy test", [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    seen.push_back(m);
    return DefWindowProc(h, m, wp, lp);
  });
  ASSERT_NE(w, nullptr);
  // SendMessage runs the procedure before it returns. DefWindowProc handles WM_CLOSE by destroying
  // the window, so WM_DESTROY has arrived by then; WM_CREATE came from CreateWindow.
  EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 0);  // the default handling destroys it
  EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(FindWindow("Destroy test"), nullptr);
  SetLastError(0);
  // A destroyed handle fails later calls with ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// The window helper in a child process, its output read line by line.
class Helper {
 public:
  explicit Helper(const std::string& caption) {
    char self[PATH_MAX];
    // readlink does not end the text with a null, so its length n builds the string. The helper
    // binary is looked for in the test binary's own folder.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir(self, n > 0 ? static_cast<size_t>(n) : 0);
    dir = dir.substr(0, dir.rfind('/') + 1);
    // The child's stdout is piped so that Line can read what its window receives.
    auto child = Spawn({.argv = {dir + "ui_window_helper", caption}, .out = Stdio::kPipe});
    EXPECT_TRUE(child.ok()) << child.status().message();
    if (child.ok()) child_ = std::move(*child);
  }
  ~Helper() {
    // A helper still running is terminated and waited for, so none outlives its test.
    if (child_.process.Running()) {
      (void)child_.process.Terminate();
      (void)child_.process.Wait();
    }
  }
  // The next line, or "" when the helper is silent far longer than it
  // should ever be (so that a broken helper fails the test, not hangs it).
  std::string Line() {
    // Returns a whole line already buffered; otherwise it waits up to 30 s for more output. A
    // timeout, a read error or end of output gives "". Any bytes after the newline stay in buffer_
    // for the next call.
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{child_.out.get(), POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return "";
      char buf[256];
      ssize_t r = read(child_.out.get(), buf, sizeof buf);
      if (r <= 0) return "";
      buffer_.append(buf, static_cast<size_t>(r));
    }
  }
  // Reads lines up to and including `last`; returns them.
  std::vector<std::string> LinesUntil(const std::string& last) {
    std::vector<std::string> lines;
    // The loop also stops at the first "" from Line, so the result may lack last; callers check
    // for it with Has.
    for (std::string line = Line(); !line.empty(); line = Line()) {
      lines.push_back(line);
      if (line == last) break;
    }
    return lines;
  }
  Process& process() { return child_.process; }

 private:
  Child child_;
  std::string buffer_;
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

TEST(Window, AnotherProcessFindsRestoresAndBringsToFront) {
  // The pid in the caption keeps windows from separate test runs apart.
  const std::string caption = "Indexer " + std::to_string(getpid());
  Helper helper(caption);
  ASSERT_EQ(helper.Line(), "ready");
  HWND w = FindWindow(caption);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(GetWindowProcessId(w), helper.process().pid());
  EXPECT_EQ(GetWindowText(w), caption);
  EXPECT_EQ(FindWindow(caption), w);  // the same handle each time

  // This returns true because the helper minimized its window, which stays visible, before it
  // printed "ready".
  EXPECT_TRUE(ShowWindow(w, SW_RESTORE));
  EXPECT_TRUE(SetForegroundWindow(w));
  EXPECT_TRUE(PostMessage(w, WM_USER, 3, -4));
  // Reading up to the line for the posted WM_USER also collects the lines for the restore and
  // activation requested before it.
  std::vector<std::string> lines = helper.LinesUntil("user 3 -4");
  // Its own minimize first, then our restore.
  auto minimized = std::find(lines.begin(), lines.end(), "size 1");
  auto restored = std::find(lines.begin(), lines.end(), "size 0");
  EXPECT_TRUE(minimized < restored && restored != lines.end());
  EXPECT_TRUE(Has(lines, "activate 1 foreground=1"));
  EXPECT_TRUE(Has(lines, "user 3 -4"));
  // A synchronous send to another process's window returns 0 and sets ERROR_NOT_SUPPORTED.
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);  // no synchronous calls into another process
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

  // The helper answers WM_USER + 1 with PostQuitMessage(9), so its message loop ends and main
  // returns 9.
  EXPECT_TRUE(PostMessage(w, WM_USER + 1, 9, 0));  // it quits with 9
  ASSERT_TRUE(helper.process().Wait().ok());
  EXPECT_EQ(helper.process().exit_code(), 9);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(FindWindow(caption), nullptr);
  SetLastError(0);
  EXPECT_FALSE(ShowWindow(w, SW_RESTORE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Window, AnotherProcessesModalDialogIsItsLastPopup) {
  const std::string caption = "Busy " + std::to_string(getpid());
  Helper helper(caption);
  ASSERT_EQ(helper.Line(), "ready");
  HWND w = FindWindow(caption);
  ASSERT_NE(w, nullptr);
  // With no popup open, GetLastActivePopup returns the window itself.
  EXPECT_EQ(GetLastActivePopup(w), w);  // none yet
  // WM_USER + 2 makes the helper open a modal dialog owned by w; it prints "popup" when that
  // dialog initializes.
  ASSERT_TRUE(PostMessage(w, WM_USER + 2, 0, 0));
  ASSERT_TRUE(Has(helper.LinesUntil("popup"), "popup"));
  HWND popup = GetLastActivePopup(w);
  ASSERT_NE(popup, w);
  EXPECT_EQ(GetWindowText(popup), caption + " popup");
  EXPECT_EQ(GetWindowProcessId(popup), helper.process().pid());
  // Bringing the popup to the front reaches the helper's dialog as WM_ACTIVATE, which it prints as
  // "popup activate 1".
  EXPECT_TRUE(SetForegroundWindow(popup));
  EXPECT_TRUE(Has(helper.LinesUntil("popup activate 1"), "popup activate 1"));
  // Its quit ends the dialog's loop, then the program.
  EXPECT_TRUE(PostMessage(w, WM_USER + 1, 0, 0));
  ASSERT_TRUE(helper.process().Wait().ok());
  // With the helper gone, the dead handle again comes back as itself.
  EXPECT_EQ(GetLastActivePopup(w), w);
}

TEST(Window, KilledOwnersWindowDisappears) {
  const std::string caption = "Killed " + std::to_string(getpid());
  Helper helper(caption);
  ASSERT_EQ(helper.Line(), "ready");
  HWND w = FindWindow(caption);
  ASSERT_NE(w, nullptr);
  // Terminating the helper leaves its window record behind; the next lines check that the window
  // is still treated as gone.
  ASSERT_TRUE(helper.process().Terminate().ok());
  ASSERT_TRUE(helper.process().Wait().ok());
  // It left its record behind; a dead owner's window is never found.
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(FindWindow(caption), nullptr);
  EXPECT_FALSE(SetForegroundWindow(w));
}

TEST(Window, NewestOfSeveralProcessesFirst) {
  const std::string caption = "Twice " + std::to_string(getpid());
  Helper first(caption);
  ASSERT_EQ(first.Line(), "ready");
  Helper second(caption);
  ASSERT_EQ(second.Line(), "ready");
  HWND w = FindWindow(caption);
  ASSERT_NE(w, nullptr);
  // With two owners of the same caption, the newest one's window is found; once it dies, the older
  // one's window is found again.
  EXPECT_EQ(GetWindowProcessId(w), second.process().pid());
  ASSERT_TRUE(second.process().Terminate().ok());
  ASSERT_TRUE(second.process().Wait().ok());
  w = FindWindow(caption);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetWindowProcessId(w), first.process().pid());
}

}  // namespace
