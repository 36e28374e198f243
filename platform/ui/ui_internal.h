// What the files of platform/ui share: thread queues, the window table and
// the desktop through which other processes reach our windows.
#ifndef TREVALO_PLATFORM_UI_INTERNAL_H_
#define TREVALO_PLATFORM_UI_INTERNAL_H_

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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
  std::function<LRESULT()> call;   // when set, run instead of the window procedure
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
  // The window is gone: its posted messages with it.
  void Drop(HWND window);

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

struct ControlData;
struct DialogData;

// One window known to this process: ours, or another process's found in
// the desktop.
struct WindowState {
  uintptr_t handle = 0;
  bool local = true;
  // Ours:
  WindowProc proc;
  std::shared_ptr<Queue> queue;
  bool published = false;  // a top-level window of the desktop
  // Guarded by the table's mutex:
  bool visible = false;
  bool minimized = false;
  bool enabled = true;
  HWND parent = nullptr;        // a child's window (WS_CHILD)
  HWND owner = nullptr;         // a pop-up's owner
  HWND last_popup = nullptr;    // the pop-up it owns that was active last
  std::vector<HWND> children;   // in creation order, which is the tab order
  int id = 0;                   // a child's id
  uint32_t style = 0;
  LONG_PTR user_data = 0;       // GWLP_USERDATA
  RECT rect;                    // pixels: on the screen, a child's in its parent
  std::shared_ptr<ControlData> control;  // a dialog's control
  std::shared_ptr<DialogData> dialog;    // a dialog (or a page)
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
// The pop-ups owner owns.
std::vector<HWND> OwnedBy(HWND owner);
// The handle for another process's window, the same one each time.
HWND InternRemote(pid_t pid, uint64_t start_time, uint64_t serial, const std::string& caption);
// Our window with that caption, created first; null when none.
HWND FindLocal(const std::string& caption);

LRESULT CallProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Runs call on the thread of our window and returns its result, the way
// SendMessage reaches it; failed for a bad window or an ended thread.
LRESULT RunOnThread(HWND window, const std::function<LRESULT()>& call, LRESULT failed);

// Changes by command or by a peer: state, notifications, presenter.
bool ApplyShow(HWND window, int command);
void ApplyForeground(HWND window);

// Dialogs hear of their windows' life (dialog.cc): a top-level dialog came
// into view; a dialog window is being destroyed.
void DialogCameIntoView(HWND dialog);
void DialogDestroyed(HWND dialog, const WindowState& state);
// The program changed what window shows: tells the presenter of the
// dialog (or sheet) it belongs to, when that is showing.
void TellChanged(HWND window);

// The desktop: the user's windows across processes.
Status Publish(HWND window, const std::string& caption);
void Withdraw(HWND window);
void Republish(HWND window, const std::string& caption);
// The other processes' windows with that caption, newest first.
std::vector<HWND> FindRemote(const std::string& caption);
// The newest pop-up another process's window owns, or null.
HWND RemotePopup(const WindowState& owner);
bool RemoteAlive(const WindowState& state);
enum class Request : uint32_t { kShow = 1, kForeground = 2, kPost = 3, kSystemEvent = 4 };
bool SendRequest(const WindowState& state, Request kind, int command, const MSG& msg);
// A request for the process itself (kSystemEvent, command the event); false
// when it has no desktop socket or the request could not be sent.
bool SendProcessRequest(pid_t pid, Request kind, int command);

// Our top-level windows (published, no parent), in creation order.
std::vector<HWND> TopLevelWindows();

// System events (system_events.cc): a peer's request, broadcast from a
// thread of its own so that the desktop's listener never waits for a window.
void DeliverSystemEventFromPeer(int event);
// Starts the sources on a thread of their own, each reporting through
// BroadcastSystemEvent; returns once they listen, with one line for each
// source that is not there.
std::vector<std::string> StartSystemEventSources();

}  // namespace platform::ui_internal

#endif  // TREVALO_PLATFORM_UI_INTERNAL_H_
