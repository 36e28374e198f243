// What the files of platform/ui share: thread queues, the window table and
// the desktop through which other processes reach our windows.
#ifndef TREVALO_PLATFORM_UI_INTERNAL_H_
#define TREVALO_PLATFORM_UI_INTERNAL_H_

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/ui_types.h"

namespace platform::ui_internal {

class Queue;

// A message sent from another thread, waiting for its answer.
struct SentMessage {
  MSG msg;
  LRESULT result = 0;
  bool done = false;               // guarded by the sender queue's mutex
  std::shared_ptr<Queue> sender;
};

// One thread's queue.
class Queue {
 public:
  explicit Queue(uint32_t thread_id) : thread_id_(thread_id) {}
  uint32_t thread_id() const { return thread_id_; }

  // False when the thread has ended.
  bool Post(const MSG& msg);
  bool Send(const std::shared_ptr<SentMessage>& sent);
  void PostQuit(int code);
  // Marks sent as answered and wakes its sender.
  void Complete(SentMessage& sent, LRESULT result);
  // Takes a message for the filter; handles sent messages meanwhile.
  // Returns 1, 0 (quit) or, when !wait and nothing is there, -1.
  int Take(MSG* msg, HWND filter, bool wait, bool remove);
  // Handles sent messages until done is set on `waiting`.
  void WaitFor(SentMessage& waiting);
  // The thread ends: answer every pending send, refuse new messages.
  void Close();

 private:
  void HandleSent(std::unique_lock<std::mutex>& lock);
  const uint32_t thread_id_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  bool quit_ = false;
  int quit_code_ = 0;
  bool closed_ = false;
};

// The calling thread's queue, made on first use.
std::shared_ptr<Queue> CurrentQueue();
uint32_t CurrentThreadId();

// One window known to this process: ours, or another process's found in
// the desktop.
struct WindowState {
  uintptr_t handle = 0;
  bool local = true;
  // Ours:
  WindowProc proc;
  std::shared_ptr<Queue> queue;
  bool visible = false;    // guarded by the table's mutex
  bool minimized = false;  // guarded by the table's mutex
  // Another process's:
  pid_t pid = 0;
  uint64_t start_time = 0;
  uint64_t serial = 0;     // the handle in its own process
  std::string caption;     // guarded by the table's mutex
};

std::mutex& TableMutex();
std::shared_ptr<WindowState> Lookup(HWND window);
// REQUIRES: TableMutex held.
std::shared_ptr<WindowState> LookupLocked(uintptr_t handle);
HWND AddWindow(std::shared_ptr<WindowState> state);
void RemoveWindow(uintptr_t handle);
// Windows the calling thread owns, for its end.
std::vector<HWND> WindowsOfThread(const Queue* queue);
// The handle for another process's window, the same one each time.
HWND InternRemote(pid_t pid, uint64_t start_time, uint64_t serial, const std::string& caption);
// Our window with that caption, created first; null when none.
HWND FindLocal(const std::string& caption);

LRESULT CallProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Changes by command or by a peer: state, notifications, presenter.
bool ApplyShow(HWND window, int command);
void ApplyForeground(HWND window);

// The desktop: the user's windows across processes.
Status Publish(HWND window, const std::string& caption);
void Withdraw(HWND window);
void Republish(HWND window, const std::string& caption);
// The other processes' windows with that caption, newest first.
std::vector<HWND> FindRemote(const std::string& caption);
bool RemoteAlive(const WindowState& state);
enum class Request : uint32_t { kShow = 1, kForeground = 2, kPost = 3 };
bool SendRequest(const WindowState& state, Request kind, int command, const MSG& msg);

}  // namespace platform::ui_internal

#endif  // TREVALO_PLATFORM_UI_INTERNAL_H_
