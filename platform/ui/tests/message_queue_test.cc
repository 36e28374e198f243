/*
 * Tests per-thread message queues. Messages are posted to threads and windows and read with
 * GetMessage and PeekMessage under a window filter. The tests also cover how WM_QUIT ends a loop
 * and how SendMessage crosses threads. When a thread ends, its queue and windows go with it.
 * WindowThread keeps a window with its own loop on a second thread, so sends from the test thread
 * have somewhere to go.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/window.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

// The program's own runtime folder: its windows meet only its own helpers.
const trvtest::Sandbox kSandbox;

// One message's payload, compared field by field through the defaulted ==.
struct Seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const Seen&) const = default;
};

TEST(MessageQueue, LoopEndsWithQuit) {
  // Created before the helper thread posts, so its posts find a queue for this thread.
  EnsureMessageQueue();
  uint32_t me = GetCurrentThreadId();
  std::thread([me] {
    EXPECT_TRUE(PostThreadMessage(me, WM_USER, 1, -1));
    EXPECT_TRUE(PostThreadMessage(me, WM_USER + 7, 2, 0));
  }).join();
  PostQuitMessage(5);
  // The quit from PostQuitMessage is handed out only once no other message waits, so this later
  // post still comes before it.
  EXPECT_TRUE(PostThreadMessage(me, WM_USER + 8, 3, 0));  // posted after the quit: still first
  std::vector<Seen> seen;
  MSG msg;
  int r;
  while ((r = GetMessage(&msg, nullptr)) > 0) {
    EXPECT_EQ(msg.hwnd, nullptr);
    seen.push_back({msg.message, msg.wParam, msg.lParam});
    // A thread message has no window to go to, so dispatching it returns 0.
    EXPECT_EQ(DispatchMessage(&msg), 0);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  // GetMessage returns 0 for the quit and leaves it in msg, with wParam holding the code given to
  // PostQuitMessage.
  EXPECT_EQ(msg.wParam, 5u);
  const std::vector<Seen> kExpected = {{WM_USER, 1, -1}, {WM_USER + 7, 2, 0}, {WM_USER + 8, 3, 0}};
  EXPECT_EQ(seen, kExpected);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, PM_REMOVE));  // the quit was taken
}

// Another thread stops a loop by posting it a quit message (a posted quit
// was once handed out as an ordinary message, so the loop never ended).
TEST(MessageQueue, PostedQuitEndsTheLoop) {
  std::promise<uint32_t> id;
  int last = -1;
  std::thread loop([&] {
    EnsureMessageQueue();
    // The id is published only after the queue exists, so the post below cannot arrive before
    // there is a queue.
    id.set_value(GetCurrentThreadId());
    MSG msg;
    while ((last = GetMessage(&msg, nullptr)) > 0) {
    }
  });
  EXPECT_TRUE(PostThreadMessage(id.get_future().get(), WM_QUIT, 0, 0));
  loop.join();
  EXPECT_EQ(last, 0);
}

TEST(MessageQueue, LoopOnAnotherThreadWaitsForPosts) {
  std::promise<uint32_t> id;
  std::vector<Seen> seen;
  std::thread loop([&] {
    EnsureMessageQueue();
    id.set_value(GetCurrentThreadId());
    MSG msg;
    while (GetMessage(&msg, nullptr) > 0) {
      // seen is read only after join, so the loop thread can write it without a lock.
      seen.push_back({msg.message, msg.wParam, msg.lParam});
      if (msg.message == WM_USER + 1) PostQuitMessage(0);
    }
  });
  uint32_t tid = id.get_future().get();
  EXPECT_TRUE(PostThreadMessage(tid, WM_USER, 10, 20));
  EXPECT_TRUE(PostThreadMessage(tid, WM_USER + 1, 0, 0));
  loop.join();
  const std::vector<Seen> kExpected = {{WM_USER, 10, 20}, {WM_USER + 1, 0, 0}};
  EXPECT_EQ(seen, kExpected);
  // Its queue went with the thread.
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(MessageQueue, PeekAndWindowFilter) {
  HWND a = CreateWindow("filter A", {});
  HWND b = CreateWindow("filter B", {});
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(PostMessage(a, WM_USER, 1, 0));
  ASSERT_TRUE(PostMessage(b, WM_USER, 2, 0));
  MSG msg;
  // With b as the filter, b's message is found although a's was posted first, and PM_NOREMOVE
  // leaves it queued for the GetMessage below.
  ASSERT_TRUE(PeekMessage(&msg, b, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_EQ(GetMessage(&msg, b), 1);  // b's message, past a's
  EXPECT_EQ(msg.hwnd, b);
  EXPECT_FALSE(PeekMessage(&msg, b, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, PM_REMOVE));
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_TRUE(DestroyWindow(b));
}

TEST(MessageQueue, BadWindowsAndThreads) {
  HWND gone = CreateWindow("short-lived", {});
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(DestroyWindow(gone));
  int not_a_window = 0;
  for (HWND bad : {gone, reinterpret_cast<HWND>(&not_a_window)}) {
    SCOPED_TRACE(static_cast<const void*>(bad));
    SetLastError(0);
    EXPECT_FALSE(PostMessage(bad, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    EXPECT_EQ(SendMessage(bad, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    MSG msg;
    // -1 marks an error, unlike 0 for a quit, so a loop that runs while the result is above 0
    // still stops.
    EXPECT_EQ(GetMessage(&msg, bad), -1);
    EXPECT_FALSE(DestroyWindow(bad));
  }
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// A window on its own thread with a message loop, for sending to.
class WindowThread {
 public:
  // Blocks until the new thread has made its window, which also keeps made, a local captured by
  // reference, alive for as long as that thread uses it.
  explicit WindowThread(WindowProc proc) {
    std::promise<HWND> made;
    thread_ = std::thread([&made, proc] {
      HWND w = CreateWindow("worker", proc);
      made.set_value(w);
      MSG msg;
      while (GetMessage(&msg, nullptr) > 0) DispatchMessage(&msg);
    });
    window_ = made.get_future().get();
  }
  ~WindowThread() {
    // Quit once the queue is empty, after the close has destroyed the window.
    PostMessage(window_, WM_USER + 99, 0, 0);
    PostMessage(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }

 private:
  std::thread thread_;
  HWND window_;
};

TEST(MessageQueue, SendRunsOnTheWindowsThread) {
  std::atomic<uint32_t> ran_on{0};
  WindowThread worker([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) {
      // Atomic because the worker thread writes it while this thread reads it.
      ran_on = GetCurrentThreadId();
      // With wp 4 and lp 2 this gives 4 * 10 + 2 = 42.
      return static_cast<LRESULT>(wp) * 10 + lp;
    }
    if (m == WM_USER + 99) PostQuitMessage(0);
    return DefWindowProc(w, m, wp, lp);
  });
  EXPECT_EQ(SendMessage(worker.window(), WM_USER, 4, 2), 42);
  EXPECT_NE(ran_on.load(), 0u);
  EXPECT_NE(ran_on.load(), GetCurrentThreadId());
  // Only the owning thread may destroy it.
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(worker.window()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(MessageQueue, SendBackWhileWaitingDoesNotDeadlock) {
  // The worker's procedure sends to a window of this thread while this
  // thread waits in its own send: the inner send is served meanwhile.
  std::atomic<uint32_t> inner_ran_on{0};
  HWND mine = CreateWindow("main side", [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 5) {
      inner_ran_on = GetCurrentThreadId();
      return 7;
    }
    return DefWindowProc(w, m, wp, lp);
  });
  ASSERT_NE(mine, nullptr);
  WindowThread worker([mine](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // The worker's reply is the inner reply plus one: 7 + 1 = 8.
    if (m == WM_USER) return SendMessage(mine, WM_USER + 5, 0, 0) + 1;
    if (m == WM_USER + 99) PostQuitMessage(0);
    return DefWindowProc(w, m, wp, lp);
  });
  EXPECT_EQ(SendMessage(worker.window(), WM_USER, 0, 0), 8);
  // The inner send ran on this thread, served while this thread was blocked in its own send.
  EXPECT_EQ(inner_ran_on.load(), GetCurrentThreadId());
  EXPECT_TRUE(DestroyWindow(mine));
}

TEST(MessageQueue, ThreadEndDestroysItsWindows) {
  std::promise<HWND> made;
  std::promise<void> go;
  std::atomic<bool> destroyed{false};
  std::thread t([&] {
    made.set_value(CreateWindow("thread-owned", [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_DESTROY) destroyed = true;
      return DefWindowProc(w, m, wp, lp);
    }));
    go.get_future().wait();
  });
  HWND w = made.get_future().get();
  EXPECT_EQ(FindWindow("thread-owned"), w);
  go.set_value();
  t.join();
  // The thread's end sent the window WM_DESTROY and freed both its handle and its name.
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(FindWindow("thread-owned"), nullptr);
  SetLastError(0);
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
