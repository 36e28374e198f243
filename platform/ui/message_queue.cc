// Per-thread message queues, sending across threads, and message loops.
#include "platform/message_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <map>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/window.h"
#include "ui_internal.h"

namespace platform {
namespace ui_internal {
namespace {

std::mutex& ThreadsMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}
// Maps a kernel thread id to its queue, so that PostThreadMessage can reach a thread by number. An
// entry is added on the thread's first CurrentQueue call and erased when that thread ends.
std::map<uint32_t, std::shared_ptr<Queue>>& Threads() {
  static auto* threads = new std::map<uint32_t, std::shared_ptr<Queue>>;
  return *threads;
}

// Owns the thread's queue; at the thread's end destroys its windows and
// closes the queue so that senders do not wait forever.
struct ThreadQueue {
  std::shared_ptr<Queue> queue;
  // Runs at thread exit, only for a thread that ever asked for its queue. Close answers every
  // sender still waiting with 0. The table entry is erased last, so PostThreadMessage meanwhile
  // finds a closed queue and fails.
  ~ThreadQueue() {
    if (!queue) return;
    for (HWND w : WindowsOfThread(queue.get())) DestroyWindow(w);
    queue->Close();
    std::lock_guard lock(ThreadsMutex());
    Threads().erase(queue->thread_id());
  }
};
thread_local ThreadQueue thread_queue;

}  // namespace

// The kernel's own thread id, which is also the key of the thread table.
uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// Made on a thread's first call. The thread-local holder keeps one reference, and the table keeps
// a second for other threads.
std::shared_ptr<Queue> CurrentQueue() {
  if (!thread_queue.queue) {
    auto queue = std::make_shared<Queue>(CurrentThreadId());
    std::lock_guard lock(ThreadsMutex());
    Threads()[queue->thread_id()] = queue;
    thread_queue.queue = std::move(queue);
  }
  return thread_queue.queue;
}

// Fails once the queue is closed, that is, once its thread has ended. Waiters are woken only after
// the lock is released.
bool Queue::Post(const MSG& msg) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    posted_.push_back(msg);
  }
  cv_.notify_all();
  return true;
}

bool Queue::Send(const std::shared_ptr<SentMessage>& sent) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    sent_.push_back(sent);
  }
  cv_.notify_all();
  return true;
}

// A quit is a flag, not a queued message. Take reports it only after the matching posted messages
// are gone. A second PostQuit made before then just replaces the code.
void Queue::PostQuit(int code) {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
    quit_code_ = code;
  }
  cv_.notify_all();
}

// Locks and wakes the sender's queue, not this one, because the sender sleeps in WaitFor on its
// own condition variable.
void Queue::Complete(SentMessage& sent, LRESULT result) {
  Queue& sender = *sent.sender;
  {
    std::lock_guard lock(sender.mu_);
    sent.result = result;
    sent.done = true;
  }
  sender.cv_.notify_all();
}

// REQUIRES: lock held and sent_ not empty. Runs the procedure unlocked:
// it may post or send in turn.
void Queue::HandleSent(std::unique_lock<std::mutex>& lock) {
  // The message leaves the list before the unlock, so a nested Take on this thread cannot handle
  // it a second time.
  std::shared_ptr<SentMessage> sent = std::move(sent_.front());
  sent_.pop_front();
  lock.unlock();
  LRESULT result =
      sent->call ? sent->call() : CallProc(sent->msg.hwnd, sent->msg.message, sent->msg.wParam, sent->msg.lParam);
  Complete(*sent, result);
  lock.lock();
}

// Returns 1 for a message, 0 for a quit and -1 when nothing is there and wait is false. Sent
// messages are handled first and never returned. The filter limits only posted messages: with a
// window filter, thread messages (null hwnd) stay queued, while a quit is still reported. With
// remove false, the message stays for the next call.
int Queue::Take(MSG* msg, HWND filter, bool wait, bool remove) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!sent_.empty()) {
      HandleSent(lock);
      continue;
    }
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
      if (filter && it->hwnd != filter) continue;
      *msg = *it;
      if (remove) posted_.erase(it);
      // A quit message ends a loop however it arrived, posted included.
      return msg->message == WM_QUIT ? 0 : 1;
    }
    if (quit_) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quit_code_), 0};
      if (remove) quit_ = false;
      return 0;
    }
    if (!wait) return -1;
    cv_.wait(lock);
  }
}

// Handles messages sent to this thread while its own send waits, so two threads that send to each
// other at the same time both make progress.
void Queue::WaitFor(SentMessage& waiting) {
  std::unique_lock lock(mu_);
  while (!waiting.done) {
    if (!sent_.empty()) {
      HandleSent(lock);
      continue;
    }
    cv_.wait(lock);
  }
}

void Queue::Drop(HWND window) {
  std::lock_guard lock(mu_);
  std::erase_if(posted_, [&](const MSG& m) { return m.hwnd == window; });
}

// Pending sends are completed outside the lock with result 0, so their senders return instead of
// waiting for a thread that is gone.
void Queue::Close() {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    pending.swap(sent_);
    posted_.clear();
  }
  for (auto& sent : pending) Complete(*sent, 0);
}

namespace {

// Delivers sent (a message or a call) on the thread of window; false when
// the window or its thread is gone.
bool Deliver(const std::shared_ptr<WindowState>& state, const std::shared_ptr<SentMessage>& sent) {
  std::shared_ptr<Queue> me = CurrentQueue();
  // Set before queuing, because the target thread's Complete uses it to wake this thread.
  sent->sender = me;
  if (!state->queue->Send(sent)) return false;
  me->WaitFor(*sent);
  return true;
}

}  // namespace

LRESULT RunOnThread(HWND window, const std::function<LRESULT()>& call, LRESULT failed) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state || !state->local) return failed;
  // On the window's own thread the call runs at once, without queuing.
  if (state->queue == CurrentQueue()) return call();
  auto sent = std::make_shared<SentMessage>();
  // A thread that ended before taking it answers 0: report that as failure.
  bool ran = false;
  // ran and call are captured by reference. Deliver waits until the call has run or been completed
  // with 0, so both outlive it.
  sent->call = [&] {
    ran = true;
    return call();
  };
  if (!Deliver(state, sent) || !ran) return failed;
  return sent->result;
}

}  // namespace ui_internal

using namespace ui_internal;

uint32_t GetCurrentThreadId() { return CurrentThreadId(); }

void EnsureMessageQueue() { CurrentQueue(); }

bool PostThreadMessage(uint32_t thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard lock(ThreadsMutex());
    auto it = Threads().find(thread_id);
    if (it != Threads().end()) queue = it->second;
  }
  if (!queue || !queue->Post(MSG{nullptr, message, wparam, lparam})) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  return true;
}

bool PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<WindowState> state = Lookup(window);
  MSG msg{window, message, wparam, lparam};
  // Windows that are not local are posted through SendRequest. Any failure, a closed queue
  // included, is reported as an invalid handle.
  bool ok = state && (state->local ? state->queue->Post(msg) : SendRequest(*state, Request::kPost, 0, msg));
  if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return ok;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!state->local) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // On the same thread the procedure is called directly, as a nested call.
  if (state->queue == CurrentQueue()) return CallProc(window, message, wparam, lparam);
  auto sent = std::make_shared<SentMessage>();
  sent->msg = MSG{window, message, wparam, lparam};
  if (!Deliver(state, sent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return sent->result;
}

int GetMessage(MSG* msg, HWND window) {
  if (window && !Lookup(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  return CurrentQueue()->Take(msg, window, true, true);
}

bool PeekMessage(MSG* msg, HWND window, UINT remove) {
  if (window && !Lookup(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // True for a message or a quit; false only when nothing matches.
  return CurrentQueue()->Take(msg, window, false, (remove & PM_REMOVE) != 0) >= 0;
}

LRESULT DispatchMessage(const MSG* msg) {
  // A thread message has no window procedure to reach, so it gives 0.
  if (!msg || !msg->hwnd) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exit_code) { CurrentQueue()->PostQuit(exit_code); }

}  // namespace platform
