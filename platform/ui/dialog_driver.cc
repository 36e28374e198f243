// A person acting on a dialog: reading it whole, and each action as the
// messages it makes, on the dialog's own thread.
#include "platform/dialog_driver.h"

#include <algorithm>

#include "dialog_internal.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/window.h"

namespace platform::ui_internal {
namespace {

uintptr_t Number(HWND window) { return reinterpret_cast<uintptr_t>(window); }

// REQUIRES: TableMutex held.
std::vector<ControlState> ControlsLocked(const WindowState& dialog) {
  // Children without ControlData, such as pages, are skipped; order follows the template.
  std::vector<ControlState> out;
  HWND focus = dialog.dialog ? dialog.dialog->focus : nullptr;
  for (HWND child : dialog.children) {
    std::shared_ptr<WindowState> state = LookupLocked(Number(child));
    if (state && state->control) out.push_back(ControlStateLocked(child, *state, focus));
  }
  return out;
}

// Whether a person can reach window: it and every window it lies in show
// and are enabled, and its dialog has not ended. REQUIRES: TableMutex held.
bool ReachableLocked(std::shared_ptr<WindowState> state) {
  // The state is taken by value because the loop reassigns it. True only on reaching a window with
  // no parent after every window on the way passed; a parent missing from the table ends the walk
  // false.
  for (; state; state = LookupLocked(Number(state->parent))) {
    if (!state->local || !state->visible || !state->enabled) return false;
    if (state->dialog && state->dialog->ended) return false;
    if (!state->parent) return true;
  }
  return false;
}

// The control id of dialog when a person can reach it and it is of one of
// the kinds; else null.
HWND Reachable(HWND dialog, int id, std::initializer_list<ControlKind> kinds) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> parent = LookupLocked(Number(dialog));
  if (!parent || !parent->dialog) return nullptr;
  // Only direct children are searched, so a page's control is reached by passing the page as
  // dialog. The first child with the id decides: a wrong kind gives null without looking further.
  for (HWND child : parent->children) {
    std::shared_ptr<WindowState> state = LookupLocked(Number(child));
    if (!state || !state->control || state->id != id) continue;
    bool kind_ok = std::find(kinds.begin(), kinds.end(), state->control->kind) != kinds.end();
    return kind_ok && ReachableLocked(state) ? child : nullptr;
  }
  return nullptr;
}

int ListLength(HWND list) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(list));
  // 0 for a handle not in the table.
  return state ? static_cast<int>(state->control->lines.size()) : 0;
}

bool DialogReachable(HWND dialog) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
  return state && state->dialog && ReachableLocked(state);
}

// What a person points at for help or a right click: control id of any
// kind, or the dialog itself for -1; null when it cannot be reached.
HWND PointedAt(HWND dialog, int id) {
  // -1 names the dialog itself.
  if (id == -1) return DialogReachable(dialog) ? dialog : nullptr;
  return Reachable(dialog, id, {ControlKind::kLabel, ControlKind::kEdit, ControlKind::kButton,
                                ControlKind::kDefButton, ControlKind::kCheckBox, ControlKind::kRadioButton,
                                ControlKind::kGroupBox, ControlKind::kListBox, ControlKind::kCheckList,
                                ControlKind::kIcon});
}

// Runs act on the dialog's thread; false when it cannot run there.
bool OnDialogThread(HWND dialog, const std::function<bool()>& act) {
  // The bool becomes 1 or 0, so any 0 RunOnThread gives back reads as false.
  return RunOnThread(dialog, [&] { return act() ? LRESULT(1) : LRESULT(0); }, 0) != 0;
}

// A click on a check box or radio button: it changes and tells its dialog.
void Click(HWND control) {
  // The focus moves first, so its messages come before the change and BN_CLICKED.
  MoveFocus(control);
  HWND parent = nullptr;
  std::vector<HWND> changed{control};
  {
    std::lock_guard lock(TableMutex());
    std::shared_ptr<WindowState> state = LookupLocked(Number(control));
    if (!state) return;
    parent = state->parent;
    // A check box toggles; other kinds change nothing here but still send BN_CLICKED.
    if (state->control->kind == ControlKind::kCheckBox) {
      state->control->checked = !state->control->checked;
    } else if (state->control->kind == ControlKind::kRadioButton) {
      // The others of its group (from a WS_GROUP control to the next) clear.
      const std::vector<HWND>& all = LookupLocked(Number(parent))->children;
      auto starts_group = [](HWND h) {
        std::shared_ptr<WindowState> s = LookupLocked(Number(h));
        return s && (s->style & WS_GROUP);
      };
      size_t at = size_t(std::find(all.begin(), all.end(), control) - all.begin());
      size_t start = at, end = at + 1;
      while (start > 0 && !starts_group(all[start])) --start;
      while (end < all.size() && !starts_group(all[end])) ++end;
      for (size_t i = start; i < end; ++i) {
        std::shared_ptr<WindowState> s = LookupLocked(Number(all[i]));
        if (i != at && s && s->control && s->control->kind == ControlKind::kRadioButton && s->control->checked) {
          s->control->checked = false;
          changed.push_back(all[i]);
        }
      }
      state->control->checked = true;
    }
  }
  // Each control whose check changed is reported after the lock is released, then the dialog gets
  // BN_CLICKED from the clicked control.
  for (HWND c : changed) TellChanged(c);
  NotifyCommand(control, BN_CLICKED);
}

}  // namespace

std::vector<ControlState> ReadControls(HWND dialog) {
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
  // Empty for a handle not in the table.
  return state ? ControlsLocked(*state) : std::vector<ControlState>{};
}

DialogSnapshot SnapshotOf(HWND dialog) {
  DialogSnapshot shot;
  shot.window = dialog;
  std::lock_guard lock(TableMutex());
  std::shared_ptr<WindowState> state = LookupLocked(Number(dialog));
  // For a non-dialog only window is filled; every other field keeps its default.
  if (!state || !state->dialog) return shot;
  const DialogData& data = *state->dialog;
  shot.template_id = data.template_id;
  shot.caption = state->caption;
  shot.cx = data.cx;
  shot.cy = data.cy;
  shot.font = data.font;
  shot.point_size = data.point_size;
  shot.style = state->style;
  shot.modal = data.modal;
  shot.controls = ControlsLocked(*state);
  return shot;
}

bool PersonType(HWND dialog, int id, std::string_view text) {
  return OnDialogThread(dialog, [&] {
    HWND edit = Reachable(dialog, id, {ControlKind::kEdit});
    if (!edit) return false;
    {
      std::lock_guard lock(TableMutex());
      std::shared_ptr<WindowState> state = LookupLocked(Number(edit));
      if (state->style & ES_READONLY) return false;
      // A number field takes digits only.
      if ((state->style & ES_NUMBER) && text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    }
    MoveFocus(edit);
    {
      // Looked up again because MoveFocus made messages in between. The whole text replaces the
      // caption.
      std::lock_guard lock(TableMutex());
      if (std::shared_ptr<WindowState> state = LookupLocked(Number(edit))) state->caption = std::string(text);
    }
    NotifyCommand(edit, EN_CHANGE);
    return true;
  });
}

bool PersonSetChecked(HWND dialog, int id, bool checked) {
  return OnDialogThread(dialog, [&] {
    HWND button = Reachable(dialog, id, {ControlKind::kCheckBox, ControlKind::kRadioButton});
    if (!button) return false;
    bool now = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
    // Already as asked: true with no messages.
    if (now == checked) return true;
    // A radio button clears only when another of its group is chosen.
    std::shared_ptr<WindowState> state = Lookup(button);
    // Unchecking a radio button is refused. Otherwise now differs from checked, so Click's toggle
    // or radio check gives the asked state.
    if (!checked && state->control->kind == ControlKind::kRadioButton) return false;
    Click(button);
    return true;
  });
}

bool PersonSelectLine(HWND dialog, int id, int index, bool double_click) {
  return OnDialogThread(dialog, [&] {
    HWND list = Reachable(dialog, id, {ControlKind::kListBox, ControlKind::kCheckList});
    // index must lie in 0 to the line count minus 1.
    if (!list || index < 0 || index >= ListLength(list)) return false;
    MoveFocus(list);
    bool check_list, notify;
    std::vector<NMLISTVIEW> changes;
    {
      std::lock_guard lock(TableMutex());
      std::shared_ptr<WindowState> state = LookupLocked(Number(list));
      std::vector<ListLine>& lines = state->control->lines;
      check_list = state->control->kind == ControlKind::kCheckList;
      notify = (state->style & LBS_NOTIFY) != 0;
      for (size_t i = 0; i < lines.size(); ++i) {
        bool now = i == size_t(index);
        if (lines[i].selected == now) continue;
        lines[i].selected = now;
        NMLISTVIEW change;
        change.hdr = NMHDR{list, uintptr_t(state->id), LVN_ITEMCHANGED};
        change.iItem = int(i);
        change.uOldState = now ? 0 : LVIS_SELECTED;
        change.uNewState = now ? LVIS_SELECTED : 0;
        change.uChanged = LVIF_STATE;
        change.lParam = lines[i].data;
        changes.push_back(change);
      }
    }
    // A check list tells its parent through WM_NOTIFY only, one per record, and ignores
    // double_click; each record's address is good only for its SendMessage.
    if (check_list) {
      HWND parent = GetParent(list);
      for (NMLISTVIEW& change : changes) {
        SendMessage(parent, WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change));
      }
      return true;
    }
    // LBN_SELCHANGE needs LBS_NOTIFY and a real change; LBN_DBLCLK needs only LBS_NOTIFY, even
    // when the line was already selected.
    if (notify && !changes.empty()) NotifyCommand(list, LBN_SELCHANGE);
    if (notify && double_click) NotifyCommand(list, LBN_DBLCLK);
    return true;
  });
}

bool PersonCheckLine(HWND dialog, int id, int index, bool checked) {
  return OnDialogThread(dialog, [&] {
    HWND list = Reachable(dialog, id, {ControlKind::kCheckList});
    if (!list || index < 0 || index >= ListLength(list)) return false;
    MoveFocus(list);
    // The check change and its messages are ListSetLineChecked's; its answer is returned.
    return ListSetLineChecked(list, index, checked);
  });
}

bool PersonPress(HWND dialog, int id) {
  return OnDialogThread(dialog, [&] {
    HWND button = Reachable(dialog, id, {ControlKind::kButton, ControlKind::kDefButton, ControlKind::kCheckBox,
                                         ControlKind::kRadioButton});
    if (!button) return false;
    std::shared_ptr<WindowState> state = Lookup(button);
    ControlKind kind = state->control->kind;
    // Pressing a check box toggles it; pressing a checked radio button keeps it checked and still
    // sends BN_CLICKED.
    if (kind == ControlKind::kCheckBox || kind == ControlKind::kRadioButton) {
      Click(button);
    } else {
      MoveFocus(button);
      // IDOK and IDCANCEL presses end the dialog through the procedure or DefaultDialogHandling.
      NotifyCommand(button, BN_CLICKED);
    }
    return true;
  });
}

bool PersonClose(HWND dialog) {
  return OnDialogThread(dialog, [&] {
    if (!DialogReachable(dialog)) return false;
    // True once WM_CLOSE is sent, whether or not the dialog then ends; by default it acts as
    // Cancel unless Cancel is disabled.
    SendMessage(dialog, WM_CLOSE, 0, 0);
    return true;
  });
}

bool PersonAskHelp(HWND dialog, int id) {
  return OnDialogThread(dialog, [&] {
    HWND item = PointedAt(dialog, id);
    if (!item) return false;
    // The focus moves to a control asked about but not when the dialog itself is.
    if (item != dialog) MoveFocus(item);
    HELPINFO info;
    info.iCtrlId = GetDlgCtrlID(item);
    info.hItemHandle = item;
    GetCursorPos(&info.MousePos);
    SendMessage(item, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return true;
  });
}

bool PersonRightClick(HWND dialog, int id) {
  return OnDialogThread(dialog, [&] {
    HWND item = PointedAt(dialog, id);
    if (!item) return false;
    POINT at;
    GetCursorPos(&at);
    // The cursor position is packed into 16-bit halves; wparam is the item itself.
    SendMessage(item, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(item), MAKELPARAM(int16_t(at.x), int16_t(at.y)));
    return true;
  });
}

bool PersonSetFocus(HWND dialog, int id) {
  return OnDialogThread(dialog, [&] {
    // Labels, group boxes and icons are not listed, so they cannot be given the focus here.
    HWND control = Reachable(dialog, id, {ControlKind::kEdit, ControlKind::kButton, ControlKind::kDefButton,
                                          ControlKind::kCheckBox, ControlKind::kRadioButton, ControlKind::kListBox,
                                          ControlKind::kCheckList});
    if (!control) return false;
    MoveFocus(control);
    return true;
  });
}

namespace {

// Holds only the handle and forwards each call with it; once the dialog is gone, ended() answers
// true because DialogOver does for an unknown handle.
class PlainDialogDriver final : public DialogDriver {
 public:
  explicit PlainDialogDriver(HWND dialog) : dialog_(dialog) {}

  HWND window() const override { return dialog_; }
  DialogSnapshot Snapshot() const override { return SnapshotOf(dialog_); }
  bool ended() const override { return DialogOver(dialog_); }
  bool Type(int id, std::string_view text) override { return PersonType(dialog_, id, text); }
  bool SetChecked(int id, bool checked) override { return PersonSetChecked(dialog_, id, checked); }
  bool SelectLine(int id, int index, bool double_click) override {
    return PersonSelectLine(dialog_, id, index, double_click);
  }
  bool CheckLine(int id, int index, bool checked) override { return PersonCheckLine(dialog_, id, index, checked); }
  bool Press(int id) override { return PersonPress(dialog_, id); }
  bool Close() override { return PersonClose(dialog_); }
  bool AskHelp(int id) override { return PersonAskHelp(dialog_, id); }
  bool RightClick(int id) override { return PersonRightClick(dialog_, id); }
  bool SetFocus(int id) override { return PersonSetFocus(dialog_, id); }
  // A plain dialog has no pages.
  bool SelectPage(int /*index*/) override { return false; }

 private:
  const HWND dialog_;
};

}  // namespace

// Makes a new driver on each call; Announce and DialogDriverOf keep one per dialog in DialogData.
std::shared_ptr<DialogDriver> MakeDialogDriver(HWND dialog) { return std::make_shared<PlainDialogDriver>(dialog); }

}  // namespace platform::ui_internal
