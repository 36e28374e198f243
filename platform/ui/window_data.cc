// What every window of this process carries besides its caption: data
// slots, parent and owner, place and size, enabled state, the focus, and
// the mouse cursor.
#include <mutex>

#include "dialog_internal.h"
#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_queue.h"
#include "platform/window.h"

namespace platform {
namespace ui_internal {
namespace {

// Handles are keyed in the window table by their bits as an unsigned integer, so a handle maps to
// exactly one table key.
uintptr_t Number(HWND window) { return reinterpret_cast<uintptr_t>(window); }

// Our window, or null with ERROR_INVALID_WINDOW_HANDLE. REQUIRES: TableMutex held.
std::shared_ptr<WindowState> LocalLocked(HWND window) {
  // A window that exists in the table but belongs to another process is rejected just like an
  // unknown handle, so callers of LocalLocked only ever change this process's windows.
  std::shared_ptr<WindowState> state = LookupLocked(Number(window));
  if (!state || !state->local) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return state;
}

// The slot behind index, or null with ERROR_INVALID_INDEX. REQUIRES: TableMutex held.
LONG_PTR* Slot(WindowState& state, int index) {
  // GWLP_USERDATA works on every local window; the two DWLP_ slots exist only on windows with
  // dialog state, and on a plain window they fail with ERROR_INVALID_INDEX.
  switch (index) {
    case GWLP_USERDATA: return &state.user_data;
    case DWLP_MSGRESULT:
      if (state.dialog) return &state.dialog->msg_result;
      break;
    case DWLP_USER:
      if (state.dialog) return &state.dialog->user;
      break;
    default: break;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return nullptr;
}

// The window with the focus, per thread as on the original platform.
thread_local HWND focus = nullptr;

// The cursor position lives only in this process's memory and starts at 0,0; SetCursorPos writes
// it and GetCursorPos reads it, both under cursor_mu.
std::mutex cursor_mu;
POINT cursor;

}  // namespace

// Records the new focus, then reads the edit-control kinds and updates the dialog under
// TableMutex. The messages are sent only after the lock is released, because a handler that calls
// back into GetWindowLongPtr and the like would otherwise block on the same non-recursive
// std::mutex.
HWND MoveFocus(HWND window) {
  // A focus handle whose window has since been destroyed counts as no focus, so no WM_KILLFOCUS
  // goes to a dead window.
  HWND previous = focus && IsWindow(focus) ? focus : nullptr;
  // Focusing the already-focused window, or clearing an already empty focus, sends no messages at
  // all.
  if (previous == window) return previous;
  focus = window;
  bool previous_edit = false, edit = false;
  {
    std::lock_guard lock(TableMutex());
    if (std::shared_ptr<WindowState> old = LookupLocked(Number(previous))) {
      previous_edit = old->control && old->control->kind == ControlKind::kEdit;
    }
    if (std::shared_ptr<WindowState> now = LookupLocked(Number(window))) {
      edit = now->control && now->control->kind == ControlKind::kEdit;
      // The parent dialog remembers which of its children last took the focus.
      if (std::shared_ptr<WindowState> parent = LookupLocked(Number(now->parent))) {
        if (parent->dialog) parent->dialog->focus = window;
      }
    }
  }
  // The old window hears WM_KILLFOCUS before the new one hears WM_SETFOCUS, and each message's
  // WPARAM names the other window.
  if (previous) {
    SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (previous_edit) NotifyCommand(previous, EN_KILLFOCUS);
  }
  if (window) {
    SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    if (edit) NotifyCommand(window, EN_SETFOCUS);
  }
  return previous;
}

}  // namespace ui_internal

using namespace ui_internal;

// Returns the slot's previous value. Failure also returns 0 with the last error set, so a stored 0
// is told apart only through the last error.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LocalLocked(window);
  if (!state) return 0;
  // The id is kept as an int field rather than a LONG_PTR slot, so it is handled here instead of
  // in Slot, and value is narrowed to int.
  if (index == GWLP_ID) {
    LONG_PTR previous = state->id;
    state->id = static_cast<int>(value);
    return previous;
  }
  LONG_PTR* slot = Slot(*state, index);
  if (!slot) return 0;
  LONG_PTR previous = *slot;
  *slot = value;
  return previous;
}

// An unknown window and an unknown index both read as 0, each with its own last error.
LONG_PTR GetWindowLongPtr(HWND window, int index) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LocalLocked(window);
  if (!state) return 0;
  if (index == GWLP_ID) return state->id;
  LONG_PTR* slot = Slot(*state, index);
  return slot ? *slot : 0;
}

// Uses LookupLocked rather than LocalLocked, so this also answers for another process's windows. A
// top-level window reports its owner, and null comes back when it has neither parent nor owner.
HWND GetParent(HWND window) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(window));
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return state->parent ? state->parent : state->owner;
}

// Lookup runs before TableMutex is taken here, and the lock is taken only for the local case.
HWND GetLastActivePopup(HWND window) {
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Another process's window: the newest pop-up it owns (one that ended is withdrawn).
  if (!state->local) {
    HWND popup = RemotePopup(*state);
    return popup ? popup : window;
  }
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> popup = LookupLocked(Number(state->last_popup));
  // The remembered pop-up counts only while it still exists, is still owned by this window, and is
  // visible and enabled; otherwise the window itself is the answer.
  if (popup && popup->owner == window && popup->visible && popup->enabled) return state->last_popup;
  return window;
}

bool GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return false;
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LocalLocked(window);
  if (!state) return false;
  *rect = state->rect;
  // A child's place is kept in its parent's: add the parents' places.
  for (auto up = LookupLocked(Number(state->parent)); up; up = LookupLocked(Number(up->parent))) {
    // Child {10,20,60,40} inside a top-level parent whose rect starts at 100,50 gives
    // {110,70,160,90}; the walk stops when a parent lookup yields null.
    rect->left += up->rect.left;
    rect->right += up->rect.left;
    rect->top += up->rect.top;
    rect->bottom += up->rect.top;
  }
  return true;
}

// The client area is the whole stored rect moved to 0,0 with no frame taken off: {100,50,300,250}
// gives {0,0,200,200}.
bool GetClientRect(HWND window, RECT* rect) {
  if (!rect) return false;
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LocalLocked(window);
  if (!state) return false;
  *rect = RECT{0, 0, state->rect.right - state->rect.left, state->rect.bottom - state->rect.top};
  return true;
}

// repaint is ignored. x and y are stored as given, so for a child they are relative to its parent,
// matching how GetWindowRect adds them up. TellChanged runs after the lock is released.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool /*repaint*/) {
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LocalLocked(window);
    if (!state) return false;
    state->rect = RECT{x, y, x + width, y + height};
  }
  TellChanged(window);
  return true;
}

// Only a local window with dialog state qualifies; the font point size is read under the lock and
// the conversion is done outside it.
bool MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect) return false;
  uint16_t point_size;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LocalLocked(dialog);
    if (!state) return false;
    if (!state->dialog) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    point_size = state->dialog->point_size;
  }
  *rect = DialogUnitsToPixels(point_size, *rect);
  return true;
}

bool GetCursorPos(POINT* point) {
  if (!point) return false;
  std::lock_guard lock(cursor_mu);
  *point = cursor;
  return true;
}

bool SetCursorPos(int x, int y) {
  std::lock_guard lock(cursor_mu);
  cursor = POINT{x, y};
  return true;
}

// Returns whether the window was disabled before the call. WM_ENABLE and TellChanged fire only
// when the state really flips: an enabled window given enable=false has was_disabled false, equal
// to enable, so it receives WM_ENABLE with 0. An unknown window returns false.
bool EnableWindow(HWND window, bool enable) {
  bool was_disabled;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LocalLocked(window);
    if (!state) return false;
    was_disabled = !state->enabled;
    state->enabled = enable;
  }
  if (was_disabled == enable) {
    SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
    TellChanged(window);
  }
  return was_disabled;
}

// Remote and unknown windows both read as disabled, and no last error is set.
bool IsWindowEnabled(HWND window) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(window));
  return state && state->local && state->enabled;
}

// A null window is allowed and clears the focus, sending WM_KILLFOCUS to the old holder. Lookup
// also accepts another process's windows.
HWND SetFocus(HWND window) {
  if (window && !Lookup(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return MoveFocus(window);
}

// The focus is per thread, and a destroyed focus window reads as null.
HWND GetFocus() { return focus && IsWindow(focus) ? focus : nullptr; }

}  // namespace platform
