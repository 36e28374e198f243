// Dialogs: made from templates, their window procedure, the modal loop and
// what the presenter hears of them.
#include "platform/dialog.h"

#include "dialog_internal.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "platform/window.h"

namespace platform {
namespace ui_internal {
namespace {

// The screen dialogs are centred on when nothing else places them.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Posted to a dialog that came into view on another thread, so that the
// presenter hears of it on the dialog's own thread. In the range the system
// keeps for itself: no program's message has it.
constexpr UINT kAnnounceMessage = 0x03F1;

// The window table is keyed by a handle's numeric value, so every LookupLocked call here goes
// through this.
uintptr_t Number(HWND window) { return reinterpret_cast<uintptr_t>(window); }

// Whether window is dialog or lies inside it.
bool IsWithin(HWND dialog, HWND window) {
  // The lock is held for the whole walk so the parent chain cannot change under it. Only parent
  // links are followed: a pop-up owned by dialog is not within it, and the walk answers false at a
  // top-level window or at a handle not in the table.
  std::lock_guard lock(TableMutex());
  for (;;) {
    if (window == dialog) return true;
    std::shared_ptr<WindowState> state = LookupLocked(Number(window));
    if (!state || !state->parent) return false;
    window = state->parent;
  }
}

// Follows parent links until a window with no parent; a handle not in the table comes back as it
// is.
HWND TopLevel(HWND window) {
  std::lock_guard lock(TableMutex());
  for (;;) {
    std::shared_ptr<WindowState> state = LookupLocked(Number(window));
    if (!state || !state->parent) return window;
    window = state->parent;
  }
}

// The control's pixel rectangle uses the dialog's point size, while ControlData keeps the raw
// dialog units. Children are appended in template order, which FirstTabStop, the Return key's
// default-button scan and radio groups all depend on.
HWND AddControl(HWND dialog, WindowState& parent, const ControlTemplate& control, uint16_t point_size) {
  auto state = std::make_shared<WindowState>();
  state->proc = ControlWindowProc;
  // Sharing the dialog's queue puts the control on the dialog's thread.
  state->queue = parent.queue;
  state->parent = dialog;
  state->id = control.id;
  state->style = control.style | WS_CHILD;
  state->visible = (control.style & WS_VISIBLE) != 0;
  state->enabled = (control.style & WS_DISABLED) == 0;
  state->caption = control.text ? control.text : "";
  state->rect = DialogUnitsToPixels(point_size, RECT{control.x, control.y, control.x + control.cx, control.y + control.cy});
  state->control = std::make_shared<ControlData>();
  state->control->kind = control.kind;
  state->control->x = control.x;
  state->control->y = control.y;
  state->control->cx = control.cx;
  state->control->cy = control.cy;
  HWND h = AddWindow(std::move(state));
  std::lock_guard lock(TableMutex());
  parent.children.push_back(h);
  return h;
}

// The control that gets the focus first: the first visible, enabled one
// with WS_TABSTOP.
HWND FirstTabStop(const WindowState& dialog) {
  // Null when no control qualifies; WM_INITDIALOG then gets a null wparam and no focus is moved.
  std::lock_guard lock(TableMutex());
  for (HWND child : dialog.children) {
    std::shared_ptr<WindowState> c = LookupLocked(Number(child));
    if (c && c->control && (c->style & WS_TABSTOP) && c->visible && c->enabled) return child;
  }
  return nullptr;
}

// What a dialog does with a message its procedure left alone.
LRESULT DefaultDialogHandling(HWND dialog, bool page, UINT message, WPARAM wparam, LPARAM lparam) {
  // Only WM_COMMAND, WM_CLOSE, WM_HELP and WM_CONTEXTMENU get any handling; every other message
  // answers 0. A page (a dialog with a parent) never ends itself on OK or Cancel.
  switch (message) {
    case WM_COMMAND:
      // The result EndDialog stores is the button's own id, IDOK or IDCANCEL.
      if (!page && HIWORD(wparam) == BN_CLICKED && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wparam));
      }
      return 0;
    case WM_CLOSE: {
      // The close box is the Cancel button, unless that is disabled.
      if (page) return 0;
      // With no Cancel control, cancel is null and the WM_COMMAND still goes out with a zero
      // lparam, so the dialog still ends with IDCANCEL through the WM_COMMAND case.
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel)) {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      return DefWindowProc(dialog, message, wparam, lparam);
    default:
      return 0;
  }
}

// The driver is made under the lock, so one is created per dialog and shared with DialogDriverOf.
// Nothing is announced for a hidden or ended dialog; each announce that passes calls DialogShown
// again. The presenter is called only after the lock is released, holding its own copy of the
// driver.
void Announce(HWND dialog) {
  std::shared_ptr<DialogDriver> driver;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
    if (!state || !state->dialog || !state->visible || state->dialog->ended) return;
    if (!state->dialog->driver) state->dialog->driver = MakeDialogDriver(dialog);
    state->dialog->shown = true;
    driver = state->dialog->driver;
  }
  GetPresenter()->DialogShown(std::move(driver));
}

LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // The announce message never reaches the dialog's own procedure.
  if (message == kAnnounceMessage) {
    Announce(dialog);
    return 0;
  }
  DialogProc proc;
  bool page;
  {
    // The procedure and the page flag are copied out so the procedure runs without the table lock
    // held.
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
    if (!state || !state->dialog) return 0;
    proc = state->dialog->proc;
    page = state->parent != nullptr;
  }
  intptr_t handled = proc ? proc(dialog, message, wparam, lparam) : FALSE;
  // WM_INITDIALOG's return goes back unchanged; CreateDialogWindow reads it as whether to focus
  // the first tab stop.
  if (message == WM_INITDIALOG) return handled;
  if (handled == FALSE) return DefaultDialogHandling(dialog, page, message, wparam, lparam);
  // Handled: the answer is the DWLP_MSGRESULT slot, or what was returned
  // when that is more than TRUE.
  std::lock_guard lock(TableMutex());
  // Looked up again because the procedure may have destroyed the dialog. A value other than TRUE
  // is stored and returned: returning 5 makes msg_result 5 and answers 5. TRUE answers whatever
  // msg_result already holds, which the procedure sets through DWLP_MSGRESULT.
  std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
  if (!state) return handled == TRUE ? 0 : handled;
  if (handled != TRUE) state->dialog->msg_result = handled;
  return state->dialog->msg_result;
}

}  // namespace

// Rounding by +4 then /8 gives, for 8 points, base_x (48+4)/8 = 6 and base_y (104+4)/8 = 13. A
// horizontal unit is base_x/4 pixels and a vertical one base_y/8, so {0,0,100,50} becomes
// {0,0,150,81}. A point size of 0 counts as 8.
RECT DialogUnitsToPixels(uint16_t point_size, RECT rect) {
  // The dialog font's base units: 6 × 13 pixels for 8 points.
  int points = point_size ? point_size : 8;
  int base_x = (points * 6 + 4) / 8;
  int base_y = (points * 13 + 4) / 8;
  return RECT{rect.left * base_x / 4, rect.top * base_y / 8, rect.right * base_x / 4, rect.bottom * base_y / 8};
}

HWND CreateDialogWindow(const DialogTemplate& dialog, const DialogSetup& setup) {
  // Being WS_CHILD decides three things: parent instead of owner, placement at 0,0 instead of
  // centred, and linking into the parent's children instead of being published.
  bool child = (dialog.style & WS_CHILD) != 0;
  if (child && !setup.parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  if (setup.parent && !IsWindow(setup.parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto state = std::make_shared<WindowState>();
  state->proc = DialogWindowProc;
  state->queue = CurrentQueue();
  state->caption = dialog.caption ? dialog.caption : "";
  state->style = dialog.style;
  state->enabled = (dialog.style & WS_DISABLED) == 0;
  // A pop-up's owner is always a top-level window.
  if (child) {
    state->parent = setup.parent;
  } else if (setup.parent) {
    state->owner = TopLevel(setup.parent);
  }
  auto data = std::make_shared<DialogData>();
  data->template_id = dialog.id;
  data->cx = dialog.cx;
  data->cy = dialog.cy;
  data->font = dialog.font ? dialog.font : "";
  data->point_size = dialog.point_size;
  data->proc = setup.proc;
  data->modal = setup.modal;
  state->dialog = data;
  RECT size = DialogUnitsToPixels(dialog.point_size, RECT{0, 0, dialog.cx, dialog.cy});
  // A 200-unit-wide 8-point template is 300 pixels wide, so x is (1024 - 300) / 2 = 362; a dialog
  // wider than the screen gets a negative x.
  int x = child ? 0 : (kScreenWidth - size.right) / 2;
  int y = child ? 0 : (kScreenHeight - size.bottom) / 2;
  state->rect = RECT{x, y, x + size.right, y + size.bottom};

  HWND window = AddWindow(state);
  if (child) {
    std::lock_guard lock(TableMutex());
    // If the parent has left the table since the IsWindow check, the page is simply not linked
    // into its children.
    if (std::shared_ptr<WindowState> parent = LookupLocked(Number(setup.parent))) parent->children.push_back(window);
  } else {
    // Only top-level dialogs are published. On failure the window is removed before any control
    // exists, and the last error is Publish's code.
    Status published = Publish(window, state->caption);
    if (!published.ok()) {
      RemoveWindow(state->handle);
      SetLastError(published.code());
      return nullptr;
    }
    state->published = true;
  }
  // Controls exist before WM_INITDIALOG so the procedure can find them by id.
  for (size_t i = 0; i < dialog.control_count; ++i) {
    AddControl(window, *state, dialog.controls[i], dialog.point_size);
  }
  HWND first = FirstTabStop(*state);
  LRESULT focus_first = CallProc(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), setup.param);
  // The procedure may destroy the dialog during WM_INITDIALOG.
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (focus_first && first) MoveFocus(first);
  // A modeless WS_VISIBLE dialog shows now unless DialogOver already holds; a modal one waits for
  // RunModal.
  if (!setup.modal && (dialog.style & WS_VISIBLE) && !DialogOver(window)) ShowWindow(window, SW_SHOW);
  return window;
}

bool DialogOver(HWND dialog) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
  // True for an unknown handle, a window with no DialogData, or an ended dialog; RunModal loops on
  // it.
  return !state || !state->dialog || state->dialog->ended;
}

intptr_t RunModal(HWND dialog) {
  // The shared_ptr keeps the state alive after DestroyWindow so the result can still be read at
  // the end.
  std::shared_ptr<WindowState> state = Lookup(dialog);
  if (!state || !state->dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  HWND owner = state->owner;
  // The owner is disabled and later re-enabled only when it was enabled on entry, so an owner
  // already disabled stays so.
  bool disable_owner = owner && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, false);
  if (!DialogOver(dialog)) ShowWindow(dialog, SW_SHOW);
  MSG msg;
  while (!DialogOver(dialog)) {
    // A null filter serves every window of this thread, so other windows keep working meanwhile. A
    // quit message (0) is posted again with its exit code for the outer loop; an error (negative)
    // is not. Either way the dialog ends with IDCANCEL.
    int got = GetMessage(&msg, nullptr);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      EndDialog(dialog, IDCANCEL);
      break;
    }
    // IsDialogMessage dispatches messages inside the dialog itself; only others are dispatched
    // here.
    if (!IsDialogMessage(dialog, &msg)) DispatchMessage(&msg);
  }
  if (disable_owner) EnableWindow(owner, true);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  std::lock_guard lock(TableMutex());
  return state->dialog->result;
}

void SetDialogDriver(HWND dialog, std::shared_ptr<DialogDriver> driver) {
  // Ignored for a window with no DialogData. It must run before the dialog first announces, which
  // otherwise installs the plain driver.
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
  if (state && state->dialog) state->dialog->driver = std::move(driver);
}

std::shared_ptr<DialogDriver> DialogDriverOf(HWND dialog) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
  if (!state || !state->dialog) return nullptr;
  // Made lazily exactly as Announce does, so both hand out the same driver.
  if (!state->dialog->driver) state->dialog->driver = MakeDialogDriver(dialog);
  return state->dialog->driver;
}

void DialogCameIntoView(HWND dialog) {
  std::shared_ptr<WindowState> state = Lookup(dialog);
  if (!state) return;
  // On another thread the announce is posted to the dialog's queue and runs in DialogWindowProc on
  // its own thread.
  if (state->queue == CurrentQueue()) {
    Announce(dialog);
  } else {
    state->queue->Post(MSG{dialog, kAnnounceMessage, 0, 0});
  }
}

void DialogDestroyed(HWND dialog, const WindowState& state) {
  intptr_t result;
  {
    std::lock_guard lock(TableMutex());
    // Only a dialog the presenter was told about is reported, and clearing shown means DialogEnded
    // goes out at most once for it. Setting ended makes DialogOver true.
    if (!state.dialog->shown) return;
    state.dialog->shown = false;
    state.dialog->ended = true;
    result = state.dialog->result;
  }
  GetPresenter()->DialogEnded(dialog, result);
}

void TellChanged(HWND window) {
  std::shared_ptr<DialogDriver> driver;
  int id = -1;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LookupLocked(Number(window));
    // id stays -1 when window is not a control, such as the dialog itself.
    if (state && state->control) id = state->id;
    while (state && state->parent) state = LookupLocked(Number(state->parent));
    if (!state || !state->dialog || !state->dialog->shown || !state->visible) return;
    driver = state->dialog->driver;
  }
  if (driver) GetPresenter()->DialogChanged(*driver, id);
}

}  // namespace ui_internal

using namespace ui_internal;

intptr_t DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, DialogProc proc, LPARAM param) {
  HWND window = CreateDialogWindow(dialog, DialogSetup{owner, std::move(proc), param, true});
  // -1 when creation fails, the same value RunModal gives for a bad handle.
  return window ? RunModal(window) : -1;
}

intptr_t DialogBoxParam(const ResourceSource& resources, ResourceRef dialog, HWND owner, DialogProc proc,
                        LPARAM param) {
  // A template not found gives -1 without setting the last error.
  const DialogTemplate* found = resources.FindDialog(dialog);
  return found ? DialogBoxIndirectParam(*found, owner, std::move(proc), param) : -1;
}

HWND CreateDialogIndirectParam(const DialogTemplate& dialog, HWND owner, DialogProc proc, LPARAM param) {
  return CreateDialogWindow(dialog, DialogSetup{owner, std::move(proc), param, false});
}

HWND CreateDialogParam(const ResourceSource& resources, ResourceRef dialog, HWND owner, DialogProc proc,
                       LPARAM param) {
  const DialogTemplate* found = resources.FindDialog(dialog);
  return found ? CreateDialogIndirectParam(*found, owner, std::move(proc), param) : nullptr;
}

bool EndDialog(HWND dialog, intptr_t result) {
  bool modal;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
    // Windows without the local flag are refused.
    if (!state || !state->local || !state->dialog) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    modal = state->dialog->modal;
    state->dialog->result = result;
    // Only a modal dialog is marked ended; a modeless one keeps its result and is hidden, not
    // destroyed.
    if (modal) state->dialog->ended = true;
  }
  if (modal) {
    // GetMessage returns on it so RunModal rechecks DialogOver.
    PostMessage(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  } else {
    ShowWindow(dialog, SW_HIDE);
  }
  return true;
}

bool IsDialogMessage(HWND dialog, MSG* msg) {
  if (!msg || !msg->hwnd || !dialog) return false;
  // False only for null arguments or a window outside the dialog; every other message is
  // dispatched here and answers true, so callers never dispatch it twice.
  if (!IsWithin(dialog, msg->hwnd)) return false;
  if (msg->message == WM_KEYDOWN) {
    HWND focus = GetFocus();
    switch (msg->wParam) {
      case VK_ESCAPE:
        // Sent whether or not a Cancel button exists or is enabled.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
      case VK_RETURN: {
        int id = IDOK;
        {
          std::lock_guard lock(TableMutex());
          if (std::shared_ptr<WindowState> d = LookupLocked(Number(dialog))) {
            for (HWND child : d->children) {
              std::shared_ptr<WindowState> c = LookupLocked(Number(child));
              // Every child is scanned, so the last default button in template order wins: default
              // buttons 10 then 11 make Return click 11. With none, IDOK.
              if (c && c->control && c->control->kind == ControlKind::kDefButton) id = c->id;
            }
          }
        }
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(uint16_t(id), BN_CLICKED), 0);
        return true;
      }
      case VK_F1: {
        // Help goes to the focused window, or to the dialog when nothing has the focus.
        HWND item = focus ? focus : dialog;
        HELPINFO info;
        info.iCtrlId = GetDlgCtrlID(item);
        info.hItemHandle = item;
        GetCursorPos(&info.MousePos);
        SendMessage(item, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return true;
      }
      default:
        break;
    }
  }
  DispatchMessage(msg);
  return true;
}

}  // namespace platform
