/*
 * Tests that system events reach top-level windows. Listener starts a thread that makes two
 * windows and pumps their messages, recording power, device-change and end-session messages under
 * a mutex. Its constructor waits until both windows exist. BroadcastSystemEvent must deliver one
 * message per window, in creation order, with the expected wParam and, for device changes, a
 * volume record. SendSystemEvent must reach this process by its pid and fail for the parent
 * process.
 */
#include "platform/system_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_queue.h"
#include "platform/window.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

const trvtest::Sandbox kSandbox;

// What a window saw of one broadcast.
struct Seen {
  UINT message = 0;
  WPARAM wparam = 0;
  uint32_t device_type = 0;
  uint16_t flags = 0;
};

// Two top-level windows on a thread of their own, recording broadcasts.
class Listener {
 public:
  Listener() {
    std::promise<void> made;
    // The promise is captured by reference; that holds because the constructor waits on it before
    // returning.
    thread_ = std::thread([this, &made] {
      for (const char* caption : {"first", "second"}) {
        // Windows get the captions "first" and "second" and record only the three broadcast
        // messages.
        windows_.push_back(CreateWindow(caption, [this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
          if (m == WM_POWERBROADCAST || m == WM_DEVICECHANGE || m == WM_ENDSESSION) Record(w, m, wp, lp);
          return 0;
        }));
      }
      made.set_value();
      MSG msg;
      while (GetMessage(&msg, nullptr) > 0 && msg.message != WM_QUIT) DispatchMessage(&msg);
    });
    made.get_future().wait();
  }
  ~Listener() {
    // One loop serves both windows, so a quit posted to the first ends the thread.
    PostMessage(windows_[0], WM_QUIT, 0, 0);
    thread_.join();
  }

  // Broadcasts are sent: by the time Broadcast returns, every window has it.
  std::vector<std::pair<HWND, Seen>> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  const std::vector<HWND>& windows() const { return windows_; }

 private:
  // Runs on the listener thread, so the lock guards seen_ against readers on the test thread.
  void Record(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    Seen s{m, wp, 0, 0};
    if (m == WM_DEVICECHANGE) {
      const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lp);
      s.device_type = volume->dbcv_devicetype;
      s.flags = volume->dbcv_flags;
      EXPECT_EQ(volume->dbcv_size, sizeof(DEV_BROADCAST_VOLUME));
    }
    std::lock_guard lock(mu_);
    seen_.emplace_back(w, s);
  }
  std::thread thread_;
  std::vector<HWND> windows_;
  // Mutable so the const seen() can lock it.
  mutable std::mutex mu_;
  std::vector<std::pair<HWND, Seen>> seen_;
};

TEST(SystemEvents, BroadcastReachesEveryTopLevelWindow) {
  struct Case {
    SystemEvent event;
    UINT message;
    WPARAM wparam;
    uint32_t device_type;
    uint16_t flags;
  };
  constexpr Case kCases[] = {
      {SystemEvent::kResumed, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, 0},
      {SystemEvent::kMediaRemoved, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, DBTF_MEDIA},
      {SystemEvent::kShuttingDown, WM_ENDSESSION, 1, 0, 0},
  };
  Listener listener;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    size_t before = listener.seen().size();
    BroadcastSystemEvent(c.event);
    std::vector<std::pair<HWND, Seen>> seen = listener.seen();
    // One entry per window for each event.
    ASSERT_EQ(seen.size(), before + 2);
    for (size_t i = 0; i < 2; ++i) {
      // Entries arrive in window creation order.
      EXPECT_EQ(seen[before + i].first, listener.windows()[i]);
      EXPECT_EQ(seen[before + i].second.message, c.message);
      EXPECT_EQ(seen[before + i].second.wparam, c.wparam);
      EXPECT_EQ(seen[before + i].second.device_type, c.device_type);
      EXPECT_EQ(seen[before + i].second.flags, c.flags);
    }
  }
}

TEST(SystemEvents, APeerReachesOnlyProcessesWithWindows) {
  // Our own process, through its desktop socket, as another would.
  Listener listener;
  ASSERT_TRUE(SendSystemEvent(getpid(), SystemEvent::kResumed));
  while (listener.seen().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // SendSystemEvent goes through a socket, so the test polls until both windows have recorded the
  // event.
  EXPECT_EQ(listener.seen()[0].second.message, WM_POWERBROADCAST);
  // A process without windows has no socket to reach.
  EXPECT_FALSE(SendSystemEvent(getppid(), SystemEvent::kResumed));
}

}  // namespace
