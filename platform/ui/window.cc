// Windows of this process and of the user's other processes.
#include "platform/window.h"

#include <unistd.h>

#include <atomic>
#include <map>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "ui_internal.h"

namespace platform {
namespace ui_internal {
namespace {

// Never freed, so it outlives static destruction; because the map is ordered by handle and handles
// only grow, iterating it visits windows in creation order.
std::map<uintptr_t, std::shared_ptr<WindowState>>& Table() {
  static auto* table = new std::map<uintptr_t, std::shared_ptr<WindowState>>;
  return *table;
}

// Handles only grow, so a stale handle never names a newer window.
std::atomic<uintptr_t> next_handle{0x10010};

uintptr_t Number(HWND window) { return reinterpret_cast<uintptr_t>(window); }
HWND Handle(uintptr_t number) { return reinterpret_cast<HWND>(number); }

void Tell(HWND window, const std::string& caption, const char* change) {
  GetPresenter()->WindowChanged(WindowEvent{window, caption, change});
}

}  // namespace

std::mutex& TableMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

std::shared_ptr<WindowState> LookupLocked(uintptr_t handle) {
  auto it = Table().find(handle);
  return it == Table().end() ? nullptr : it->second;
}

std::shared_ptr<WindowState> Lookup(HWND window) {
  std::lock_guard lock(TableMutex());
  return LookupLocked(Number(window));
}

HWND AddWindow(std::shared_ptr<WindowState> state) {
  // Numbers are taken atomically before the table lock and step by 4 from 0x10010, so no handle is
  // ever 0.
  state->handle = next_handle.fetch_add(4);
  HWND h = Handle(state->handle);
  std::lock_guard lock(TableMutex());
  Table()[state->handle] = std::move(state);
  return h;
}

void RemoveWindow(uintptr_t handle) {
  std::lock_guard lock(TableMutex());
  Table().erase(handle);
}

std::vector<HWND> OwnedBy(HWND owner) {
  std::vector<HWND> out;
  std::lock_guard lock(TableMutex());
  for (const auto& [number, state] : Table()) {
    if (state->local && state->owner == owner) out.push_back(Handle(number));
  }
  return out;
}

std::vector<HWND> WindowsOfThread(const Queue* queue) {
  std::vector<HWND> out;
  std::lock_guard lock(TableMutex());
  for (const auto& [number, state] : Table()) {
    if (state->local && state->queue.get() == queue) out.push_back(Handle(number));
  }
  return out;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  std::lock_guard lock(TableMutex());
  for (const auto& [number, state] : Table()) {
    if (state->local && state->published && !state->parent) out.push_back(Handle(number));
  }
  return out;
}

// One scan finds a remote entry with the same pid, start time and serial and refreshes its
// caption; otherwise a new entry is added after the lock is released, because AddWindow takes it
// itself.
HWND InternRemote(pid_t pid, uint64_t start_time, uint64_t serial, const std::string& caption) {
  {
    std::lock_guard lock(TableMutex());
    for (auto& [number, state] : Table()) {
      if (!state->local && state->pid == pid && state->start_time == start_time && state->serial == serial) {
        state->caption = caption;
        return Handle(number);
      }
    }
  }
  auto state = std::make_shared<WindowState>();
  state->local = false;
  state->pid = pid;
  state->start_time = start_time;
  state->serial = serial;
  state->caption = caption;
  return AddWindow(std::move(state));
}

HWND FindLocal(const std::string& caption) {
  std::lock_guard lock(TableMutex());
  for (const auto& [number, state] : Table()) {
    // Remote entries never set published, so only our windows match, and the first found is the
    // one created first.
    if (state->published && state->caption == caption) return Handle(number);
  }
  return nullptr;
}

LRESULT CallProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<WindowState> state = Lookup(window);
  // Unknown and remote windows answer 0; a window without a procedure gets DefWindowProc.
  if (!state || !state->local) return 0;
  if (!state->proc) return DefWindowProc(window, message, wparam, lparam);
  return state->proc(window, message, wparam, lparam);
}

namespace {

// A child (a control, a page) only appears in or leaves its dialog.
bool ShowChild(HWND window, WindowState& state, int command) {
  // Any command but SW_HIDE shows a child; the presenter hears only of a real change, and the old
  // visibility is returned as ShowWindow reports it.
  bool was_visible;
  {
    std::lock_guard lock(TableMutex());
    was_visible = state.visible;
    state.visible = command != SW_HIDE;
  }
  if (was_visible != (command != SW_HIDE)) TellChanged(window);
  return was_visible;
}

// The pop-up is now the one its owner shows first (GetLastActivePopup).
void NoteActivePopup(HWND window, const WindowState& state) {
  // Caller holds TableMutex, since this uses LookupLocked and writes the owner's last_popup.
  if (!state.owner) return;
  if (std::shared_ptr<WindowState> owner = LookupLocked(Number(state.owner))) owner->last_popup = window;
}

}  // namespace

bool ApplyShow(HWND window, int command) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state || !state->local) return false;
  if (state->parent) return ShowChild(window, *state, command);
  // State is read and changed under the lock; messages and presenter calls follow after it is
  // released. For example, SW_MINIMIZE on a hidden window posts WM_SHOWWINDOW 1, then WM_SIZE
  // SIZE_MINIMIZED, and tells "shown" and "minimized".
  bool was_visible, now_visible, was_min, now_min, dialog;
  std::string caption;
  {
    std::lock_guard lock(TableMutex());
    dialog = state->dialog != nullptr;
    was_visible = now_visible = state->visible;
    was_min = now_min = state->minimized;
    switch (command) {
      case SW_HIDE: now_visible = false; break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWMAXIMIZED: now_visible = true; now_min = false; break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE: now_visible = true; now_min = true; break;
      default: now_visible = true; break;  // SW_SHOW and the other showing commands
    }
    state->visible = now_visible;
    state->minimized = now_min;
    caption = state->caption;
    if (now_visible) NoteActivePopup(window, *state);
  }
  if (now_visible != was_visible) {
    // Posted to the window's own thread, not called here, so the procedure runs on that thread.
    state->queue->Post(MSG{window, WM_SHOWWINDOW, now_visible ? 1u : 0u, 0});
    // A dialog coming into view is shown to the presenter whole.
    if (dialog && now_visible) {
      DialogCameIntoView(window);
    } else {
      Tell(window, caption, now_visible ? "shown" : "hidden");
    }
  }
  if (now_min != was_min) {
    state->queue->Post(MSG{window, WM_SIZE, now_min ? SIZE_MINIMIZED : SIZE_RESTORED, 0});
    Tell(window, caption, now_min ? "minimized" : "restored");
  }
  return was_visible;
}

namespace {
std::atomic<uintptr_t> foreground{0};
}  // namespace

void ApplyForeground(HWND window) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state || !state->local || state->parent) return;
  // Stored as a number with no lock; Foreground checks that it still names a window in the table.
  foreground = state->handle;
  std::string caption;
  {
    std::lock_guard lock(TableMutex());
    caption = state->caption;
    NoteActivePopup(window, *state);
  }
  state->queue->Post(MSG{window, WM_ACTIVATE, WA_ACTIVE, 0});
  Tell(window, caption, "brought to front");
}

HWND Foreground() {
  HWND h = Handle(foreground.load());
  return Lookup(h) ? h : nullptr;
}

}  // namespace ui_internal

using namespace ui_internal;

HWND CreateWindow(std::string_view caption, WindowProc proc) {
  auto state = std::make_shared<WindowState>();
  state->proc = std::move(proc);
  // The window belongs to the calling thread's queue; only that thread may destroy it.
  state->queue = CurrentQueue();
  state->caption = std::string(caption);
  HWND window = AddWindow(state);
  // The window is in the table before it is published so the desktop can name its handle; on
  // failure it is removed again and the status code becomes the last error.
  Status published = Publish(window, state->caption);
  if (!published.ok()) {
    RemoveWindow(state->handle);
    SetLastError(published.code());
    return nullptr;
  }
  // Set before WM_CREATE, so the procedure already sees a published window.
  state->published = true;
  CallProc(window, WM_CREATE, 0, 0);
  return window;
}

bool DestroyWindow(HWND window) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state || !state->local) {
    SetLastError(state ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Only the window's own thread may destroy it, which also keeps its messages on one queue.
  if (state->queue != CurrentQueue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Owned pop-ups go first, then the window, then its children.
  for (HWND popup : OwnedBy(window)) DestroyWindow(popup);
  CallProc(window, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard lock(TableMutex());
    // Copied because each child's own DestroyWindow erases itself from this vector.
    children = state->children;
  }
  for (HWND child : children) DestroyWindow(child);
  if (state->published) Withdraw(window);
  {
    std::lock_guard lock(TableMutex());
    // A top-level window's null parent is number 0, which no handle ever has, so nothing is looked
    // up.
    if (std::shared_ptr<WindowState> parent = LookupLocked(Number(state->parent))) {
      std::erase(parent->children, window);
    }
  }
  RemoveWindow(state->handle);
  state->queue->Drop(window);
  uintptr_t number = state->handle;
  // Clears the foreground only if it still names this window, leaving a newer one in place.
  foreground.compare_exchange_strong(number, 0);
  if (state->dialog) DialogDestroyed(window, *state);
  return true;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_HELP:
    case WM_CONTEXTMENU: {
      // Asked of a control: its dialog answers (a page's, its sheet).
      std::shared_ptr<WindowState> state = Lookup(window);
      // WM_HELP climbs to the parent, or failing that the owner; WM_CONTEXTMENU only to the
      // parent; with neither the answer is 0.
      HWND up = state ? (state->parent ? state->parent : (message == WM_HELP ? state->owner : nullptr)) : nullptr;
      return up ? SendMessage(up, message, wparam, lparam) : 0;
    }
    default:
      return 0;
  }
}

HWND FindWindow(std::string_view caption) {
  std::string wanted(caption);
  // Our own windows win over other processes'; among those, the newest.
  if (HWND local = FindLocal(wanted)) return local;
  std::vector<HWND> remote = FindRemote(wanted);
  if (!remote.empty()) return remote.front();
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

bool ShowWindow(HWND window, int command) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (state->local) return ApplyShow(window, command);
  // For another process's window, true means only that the request was sent, not the earlier
  // visibility.
  if (SendRequest(*state, Request::kShow, command, MSG{})) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

bool SetForegroundWindow(HWND window) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (state->local) {
    ApplyForeground(window);
    return true;
  }
  if (SendRequest(*state, Request::kForeground, 0, MSG{})) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

bool IsWindow(HWND window) {
  std::shared_ptr<WindowState> state = Lookup(window);
  // Our windows count while in the table; another process's only while RemoteAlive says so.
  return state && (state->local || RemoteAlive(*state));
}

bool IsWindowVisible(HWND window) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(reinterpret_cast<uintptr_t>(window));
  // Another process's window always reads as hidden here, and IsIconic likewise as not minimized.
  return state && state->local && state->visible;
}

bool IsIconic(HWND window) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(reinterpret_cast<uintptr_t>(window));
  return state && state->local && state->minimized;
}

HWND GetForegroundWindow() { return Foreground(); }

std::string GetWindowText(HWND window) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(reinterpret_cast<uintptr_t>(window));
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return {};
  }
  // For another process's window this is the caption last given to InternRemote.
  return state->caption;
}

bool SetWindowText(HWND window, std::string_view caption) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state || !state->local) {
    SetLastError(state ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  {
    std::lock_guard lock(TableMutex());
    state->caption = std::string(caption);
  }
  // Only published windows are republished; TellChanged is still called for children and dialog
  // controls.
  if (state->published) Republish(window, std::string(caption));
  TellChanged(window);
  return true;
}

pid_t GetWindowProcessId(HWND window) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state) return 0;
  return state->local ? getpid() : state->pid;
}

}  // namespace platform
