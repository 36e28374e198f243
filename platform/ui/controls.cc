// A dialog's controls: their text, check states and list lines, read and
// written by the program.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "dialog_internal.h"
#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_queue.h"
#include "platform/window.h"

namespace platform {
namespace ui_internal {
namespace {

// Table keys are the handle's bit pattern, so every lookup in this file goes through this
// conversion.
uintptr_t Number(HWND window) { return reinterpret_cast<uintptr_t>(window); }

// The control `id` of dialog. REQUIRES: TableMutex held.
std::shared_ptr<WindowState> ChildLocked(HWND dialog, int id, HWND* handle) {
  std::shared_ptr<WindowState> parent = LookupLocked(Number(dialog));
  if (!parent) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND child : parent->children) {
    std::shared_ptr<WindowState> state = LookupLocked(Number(child));
    if (state && state->id == id) {
      if (handle) *handle = child;
      return state;
    }
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// The control behind a handle. REQUIRES: TableMutex held.
std::shared_ptr<WindowState> ControlLocked(HWND control) {
  // Fails for a handle that names a window which is not a control, as well as for an unknown one.
  std::shared_ptr<WindowState> state = LookupLocked(Number(control));
  if (!state || !state->control) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return state;
}

// Only list boxes and check lists can be sorted, and each kind reads its own style bit.
bool Sorted(const WindowState& state) {
  switch (state.control->kind) {
    case ControlKind::kListBox: return (state.style & LBS_SORT) != 0;
    case ControlKind::kCheckList: return (state.style & LVS_SORTASCENDING) != 0;
    default: return false;
  }
}

bool IsList(const WindowState& state) {
  return state.control->kind == ControlKind::kListBox || state.control->kind == ControlKind::kCheckList;
}

// Adds a line where the list's order puts it; its index. REQUIRES: TableMutex held.
int InsertLine(WindowState& state, std::string_view text, LPARAM data) {
  std::vector<ListLine>& lines = state.control->lines;
  auto at = lines.end();
  if (Sorted(state)) {
    std::string key(text);
    at = std::upper_bound(lines.begin(), lines.end(), key, [](const std::string& k, const ListLine& line) {
      return strcasecmp(k.c_str(), line.text.c_str()) < 0;
    });
  }
  at = lines.insert(at, ListLine{std::string(text), false, false, data});
  return static_cast<int>(at - lines.begin());
}

// The first selected line, or LB_ERR when none is selected.
int CurrentLine(const WindowState& state) {
  const std::vector<ListLine>& lines = state.control->lines;
  auto it = std::find_if(lines.begin(), lines.end(), [](const ListLine& l) { return l.selected; });
  return it == lines.end() ? LB_ERR : static_cast<int>(it - lines.begin());
}

// The index is compared as an unsigned WPARAM, so a negative index such as -1 is out of range,
// which the LB_SETCURSEL note relies on.
bool InRange(const WindowState& state, WPARAM index) { return index < state.control->lines.size(); }

// Copies text into buffer of size bytes, cut to fit with its NUL; the
// length copied.
int CopyOut(const std::string& text, char* buffer, size_t size) {
  // With no buffer or no room, nothing is written and 0 is returned.
  if (!buffer || size == 0) return 0;
  // One byte is kept for the NUL. For example, "hello" into 4 bytes copies "hel" and returns 3.
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The list messages. REQUIRES: TableMutex held. *changed tells whether
// the list shows something else now.
LRESULT ListMessage(WindowState& state, UINT message, WPARAM wparam, LPARAM lparam, bool* changed) {
  std::vector<ListLine>& lines = state.control->lines;
  switch (message) {
    case LB_ADDSTRING:
      *changed = true;
      // A null string adds an empty line, and a new line's data starts at 0. The answer is the
      // line's index, which in a sorted list need not be the last one.
      return InsertLine(state, lparam ? reinterpret_cast<const char*>(lparam) : "", 0);
    case LB_DELETESTRING:
      if (!InRange(state, wparam)) return LB_ERR;
      lines.erase(lines.begin() + static_cast<ptrdiff_t>(wparam));
      *changed = true;
      // The number of lines left.
      return static_cast<LRESULT>(lines.size());
    case LB_RESETCONTENT:
      lines.clear();
      *changed = true;
      return 0;
    case LB_SETCURSEL: {
      for (ListLine& line : lines) line.selected = false;
      *changed = true;
      if (!InRange(state, wparam)) return LB_ERR;  // -1 clears the selection and answers LB_ERR too
      lines[wparam].selected = true;
      return static_cast<LRESULT>(wparam);
    }
    case LB_GETCURSEL: return CurrentLine(state);
    case LB_GETTEXT:
      if (!InRange(state, wparam)) return LB_ERR;
      // The caller's buffer holds at least LB_GETTEXTLEN + 1 bytes.
      return CopyOut(lines[wparam].text, reinterpret_cast<char*>(lparam), lines[wparam].text.size() + 1);
    case LB_GETTEXTLEN: return InRange(state, wparam) ? static_cast<LRESULT>(lines[wparam].text.size()) : LB_ERR;
    case LB_GETCOUNT: return static_cast<LRESULT>(lines.size());
    case LB_GETITEMDATA: return InRange(state, wparam) ? lines[wparam].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!InRange(state, wparam)) return LB_ERR;
      lines[wparam].data = lparam;
      return 0;
    default: return 0;
  }
}

}  // namespace

// `was` and `now` must be the check states before and after the change, so it is built before the
// line is updated. `index` must be in range, because the line's data is read.
NMLISTVIEW CheckChange(HWND list, const WindowState& state, int index, bool was, bool now) {
  constexpr UINT kUnchecked = 0x1000, kChecked = 0x2000;  // state images
  NMLISTVIEW change;
  // The header carries the list's own id as the sender's id.
  change.hdr = NMHDR{list, static_cast<uintptr_t>(state.id), LVN_ITEMCHANGED};
  change.iItem = index;
  change.uOldState = was ? kChecked : kUnchecked;
  change.uNewState = now ? kChecked : kUnchecked;
  change.uChanged = LVIF_STATE;
  change.lParam = state.control->lines[size_t(index)].data;
  return change;
}

// A copy taken under the lock, so the caller can read it after releasing the lock. `focus` is the
// focused window, compared by handle.
ControlState ControlStateLocked(HWND control, const WindowState& state, HWND focus) {
  ControlState out;
  out.id = state.id;
  out.kind = state.control->kind;
  out.text = state.caption;
  out.x = state.control->x;
  out.y = state.control->y;
  out.cx = state.control->cx;
  out.cy = state.control->cy;
  out.style = state.style;
  out.checked = state.control->checked;
  out.enabled = state.enabled;
  out.visible = state.visible;
  out.focused = control == focus;
  out.lines = state.control->lines;
  return out;
}

// The parent and id are copied under the lock and the lock is released before the parent's handler
// runs. A control with no parent sends nothing.
void NotifyCommand(HWND control, UINT code) {
  HWND parent;
  int id;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LookupLocked(Number(control));
    if (!state || !state->parent) return;
    parent = state->parent;
    id = state->id;
  }
  // The id goes in the low word and the code in the high word, each cut to 16 bits.
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(uint16_t(id), uint16_t(code)), reinterpret_cast<LPARAM>(control));
}

// Work on the state is done under the lock. Notices that run other code (repaint, WM_COMMAND, the
// default handler) are only flagged here and sent after the lock is released.
LRESULT ControlWindowProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  bool changed = false;
  bool edit_changed = false;
  bool pass_up = false;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LookupLocked(Number(control));
    // An unknown handle or a non-control window answers 0.
    if (!state || !state->control) return 0;
    switch (message) {
      case WM_SETTEXT:
        state->caption = lparam ? reinterpret_cast<const char*>(lparam) : "";
        changed = true;
        edit_changed = state->control->kind == ControlKind::kEdit && !(state->style & ES_MULTILINE);
        result = TRUE;
        break;
      case WM_GETTEXT:
        // wparam is the buffer size in bytes; the answer is the length copied, without the NUL.
        result = CopyOut(state->caption, reinterpret_cast<char*>(lparam), wparam);
        break;
      case BM_GETCHECK:
        result = state->control->checked ? BST_CHECKED : BST_UNCHECKED;
        break;
      case BM_SETCHECK:
        // Any value other than BST_CHECKED unchecks. A repaint is asked for only when the state
        // flips.
        changed = state->control->checked != (wparam == BST_CHECKED);
        state->control->checked = wparam == BST_CHECKED;
        break;
      case WM_HELP:
      case WM_CONTEXTMENU:
        pass_up = true;  // the dialog answers for its controls
        break;
      default:
        // The list messages handled are those whose codes fall between LB_ADDSTRING and
        // LB_SETITEMDATA. A list message sent to a control that is not a list answers 0.
        if (message >= LB_ADDSTRING && message <= LB_SETITEMDATA && IsList(*state)) {
          result = ListMessage(*state, message, wparam, lparam, &changed);
        }
    }
  }
  if (pass_up) return DefWindowProc(control, message, wparam, lparam);
  if (changed) TellChanged(control);
  // A single-line edit reports text set by the program as a change, as on the original platform.
  if (edit_changed) NotifyCommand(control, EN_CHANGE);
  return result;
}

}  // namespace ui_internal

using namespace ui_internal;

HWND GetDlgItem(HWND dialog, int id) {
  HWND control = nullptr;
  std::lock_guard lock(TableMutex());
  // On failure the answer is null and the last error comes from ChildLocked.
  return ChildLocked(dialog, id, &control) ? control : nullptr;
}

int GetDlgCtrlID(HWND control) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(control));
  // Top-level and unknown windows answer 0.
  return state && state->parent ? state->id : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  // GetDlgItem releases the lock before the message is sent.
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessage(control, message, wparam, lparam) : 0;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = ChildLocked(dialog, id, nullptr);
  if (!state) {
    // The caller's buffer is still left as an empty string.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  // A negative size is treated as no room.
  return static_cast<UINT>(CopyOut(state->caption, buffer, size > 0 ? size_t(size) : 0));
}

std::string GetDlgItemText(HWND dialog, int id) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = ChildLocked(dialog, id, nullptr);
  return state ? state->caption : std::string();
}

bool SetDlgItemText(HWND dialog, int id, std::string_view text) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  // The copy gives WM_SETTEXT a NUL-terminated string, which a string_view need not have. Going
  // through the message keeps its repaint and EN_CHANGE behaviour.
  std::string copy(text);
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
  return true;
}

// Any failure answers 0 with *translated false, so 0 is only known to be a real value when
// *translated is true.
UINT GetDlgItemInt(HWND dialog, int id, bool* translated, bool is_signed) {
  if (translated) *translated = false;
  std::string text = GetDlgItemText(dialog, id);
  // Only spaces may surround the number. Blank text fails.
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = is_signed && text[i] == '-';
  // In unsigned mode a '-' is left for the digit loop, which then sees no digits and fails.
  if (negative) ++i;
  size_t digits_start = i;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + uint64_t(text[i] - '0');
    // Stopping just above UINT_MAX keeps a long run of digits from overflowing the 64-bit total.
    if (value > uint64_t(UINT_MAX) + 1) return 0;
  }
  if (i == digits_start || text.find_first_not_of(' ', i) != std::string::npos) return 0;
  // A negative number may reach one past INT_MAX, so "-2147483648" is accepted while "2147483648"
  // fails in signed mode.
  uint64_t limit = is_signed ? (negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX)) : uint64_t(UINT_MAX);
  if (value > limit) return 0;
  if (translated) *translated = true;
  // Negative results come back as their two's-complement bits. For example, " -42 " returns
  // (UINT)-42.
  return negative ? static_cast<UINT>(-static_cast<int64_t>(value)) : static_cast<UINT>(value);
}

bool SetDlgItemInt(HWND dialog, int id, UINT value, bool is_signed) {
  return SetDlgItemText(dialog, id,
                        is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value));
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = ChildLocked(dialog, id, nullptr);
  // Any control kind is read from its checked flag; an unknown id reads as unchecked.
  return state && state->control && state->control->checked ? BST_CHECKED : BST_UNCHECKED;
}

bool CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  SendMessage(control, BM_SETCHECK, check, 0);
  return true;
}

// Every control whose id lies in [first, last] is set, whatever its kind. Only the one whose id
// equals `check` is checked, so a `check` outside the range clears all. The handles are gathered
// under the lock and the messages are sent after it is released. The answer is true even when the
// range holds no control.
bool CheckRadioButton(HWND dialog, int first, int last, int check) {
  std::vector<HWND> buttons;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> parent = LookupLocked(Number(dialog));
    if (!parent) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    for (HWND child : parent->children) {
      std::shared_ptr<WindowState> state = LookupLocked(Number(child));
      if (state && state->control && state->id >= first && state->id <= last) buttons.push_back(child);
    }
  }
  for (HWND button : buttons) {
    SendMessage(button, BM_SETCHECK, GetDlgCtrlID(button) == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return true;
}

int ListInsertLine(HWND list, std::string_view text, LPARAM data) {
  int index;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = ControlLocked(list);
    // Only check lists are accepted; other controls answer -1.
    if (!state || state->control->kind != ControlKind::kCheckList) return -1;
    index = InsertLine(*state, text, data);
  }
  TellChanged(list);
  return index;
}

int ListLineCount(HWND list) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = ControlLocked(list);
  // An invalid handle counts as having 0 lines.
  return state ? static_cast<int>(state->control->lines.size()) : 0;
}

std::string ListLineText(HWND list, int index) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = ControlLocked(list);
  return state && InRange(*state, WPARAM(index)) ? state->control->lines[size_t(index)].text : std::string();
}

LPARAM ListLineData(HWND list, int index) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = ControlLocked(list);
  return state && InRange(*state, WPARAM(index)) ? state->control->lines[size_t(index)].data : 0;
}

bool ListLineChecked(HWND list, int index) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = ControlLocked(list);
  return state && InRange(*state, WPARAM(index)) && state->control->lines[size_t(index)].checked;
}

bool ListSetLineChecked(HWND list, int index, bool checked) {
  NMLISTVIEW change;
  HWND parent;
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = ControlLocked(list);
    if (!state || state->control->kind != ControlKind::kCheckList || !InRange(*state, WPARAM(index))) {
      // ControlLocked has already set the last error for a bad handle, so only the wrong-kind or
      // bad-index cases set it here.
      if (state) SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    ListLine& line = state->control->lines[size_t(index)];
    // The old state is captured before it is overwritten.
    change = CheckChange(list, *state, index, line.checked, checked);
    line.checked = checked;
    parent = state->parent;
  }
  // A repaint is always asked for, but the parent is notified only when the check state actually
  // flipped. The notice points at this stack copy, which outlives the synchronous send.
  TellChanged(list);
  if (change.uOldState != change.uNewState) {
    SendMessage(parent, WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change));
  }
  return true;
}

bool ListDeleteAll(HWND list) {
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = ControlLocked(list);
    // Works for both list kinds, and asks for a repaint even when the list was already empty.
    if (!state || !IsList(*state)) return false;
    state->control->lines.clear();
  }
  TellChanged(list);
  return true;
}

}  // namespace platform
