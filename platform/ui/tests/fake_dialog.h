// A dialog with no window system behind it, for the presenters' tests: it
// keeps a snapshot, changes it as the real runtime would, logs every
// action, and tells its presenter what a dialog's procedure and the help
// engine would tell it.
#ifndef TREVALO_PLATFORM_UI_TESTS_FAKE_DIALOG_H_
#define TREVALO_PLATFORM_UI_TESTS_FAKE_DIALOG_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_driver.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/property_sheet.h"

namespace platform::testing {

// Press on kSelectAll sets every checkbox and every list line on the current controls to checked;
// kClearAll sets them all to unchecked.
inline constexpr int kSelectAll = 3;
inline constexpr int kClearAll = 4;

// The coordinates are narrowed to int16_t, so each must fit that type's range.
inline ControlState Control(ControlKind kind, int id, std::string text, int x, int y, int cx, int cy,
                            uint32_t style = 0) {
  ControlState c;
  c.kind = kind;
  c.id = id;
  c.text = std::move(text);
  c.x = int16_t(x);
  c.y = int16_t(y);
  c.cx = int16_t(cx);
  c.cy = int16_t(cy);
  c.style = style;
  return c;
}

// Each pair gives a line's text and its on flag; SampleDialog uses that flag as the checked state.
// The last two fields start as false and 0.
inline std::vector<ListLine> Lines(std::initializer_list<std::pair<const char*, bool>> lines) {
  std::vector<ListLine> out;
  for (auto [text, on] : lines) out.push_back({text, on, false, 0});
  return out;
}

// Holds one snapshot under mu_; every driving call checks it, changes it, appends a line to log_
// and may call the presenter. It acts as a property sheet when pages_ is not empty.
class FakeDialog final : public DialogDriver {
 public:
  // A sheet when pages is not empty: page i's controls are pages[i].
  FakeDialog(DialogSnapshot shot, Presenter* presenter, std::vector<std::vector<ControlState>> pages = {})
      : shot_(std::move(shot)), presenter_(presenter), pages_(std::move(pages)) {
    // Each fake gets the address of a slot in a static array as its HWND. After 64 fakes have been
    // built, the addresses repeat.
    static int handles[64];
    static int next = 0;
    shot_.window = reinterpret_cast<HWND>(&handles[next++ % 64]);
    // The snapshot shows page 0. pages_ keeps a stored copy of each page, and shot_.controls is
    // the live copy of the active page.
    if (!pages_.empty()) shot_.controls = pages_[shot_.active_page = 0];
  }

  // What a button's handler does beyond the defaults (a nested dialog, say).
  void OnPress(int id, std::function<void()> action) { actions_.emplace_back(id, std::move(action)); }

  HWND window() const override { return shot_.window; }
  // Returns a copy taken under the lock, so a test thread can read it while another thread drives
  // the dialog.
  DialogSnapshot Snapshot() const override {
    std::lock_guard lock(mu_);
    return shot_;
  }
  bool ended() const override {
    std::lock_guard lock(mu_);
    return ended_;
  }
  std::vector<std::string> log() const {
    std::lock_guard lock(mu_);
    return log_;
  }
  intptr_t result() const {
    std::lock_guard lock(mu_);
    return result_;
  }
  // The test's guard against a hang, not a measure of speed.
  bool WaitEnded() {
    std::unique_lock lock(mu_);
    return ended_cv_.wait_for(lock, std::chrono::seconds(10), [&] { return ended_; });
  }

  bool Type(int id, std::string_view text) override {
    return Change(id, ControlKind::kEdit, "type " + std::to_string(id) + " " + std::string(text),
                  [&](ControlState& c) { c.text = text; });
  }
  bool SetChecked(int id, bool checked) override {
    ControlState* c = Find(id);
    // The kind is taken from the control itself: a radio button is treated as a radio, and
    // anything else must be a checkbox. Checking a radio first clears every radio on the page, so
    // checking 103 unchecks 104.
    bool radio = c != nullptr && c->kind == ControlKind::kRadioButton;
    return Change(id, radio ? ControlKind::kRadioButton : ControlKind::kCheckBox,
                  "check " + std::to_string(id) + " " + std::to_string(checked), [&](ControlState& c) {
                    if (radio) {
                      for (ControlState& other : shot_.controls) {
                        if (other.kind == ControlKind::kRadioButton) other.checked = false;
                      }
                    }
                    c.checked = checked;
                  });
  }
  // Selection is single: selecting index 1 of a two-line list leaves the flags as false, true. An
  // index out of range clears every line and still succeeds.
  bool SelectLine(int id, int index, bool /*double_click*/) override {
    return Change(id, ControlKind::kListBox, "select " + std::to_string(id) + " " + std::to_string(index),
                  [&](ControlState& c) {
                    for (size_t i = 0; i < c.lines.size(); ++i) c.lines[i].selected = int(i) == index;
                  });
  }
  // at() throws std::out_of_range for a bad index. The lock_guard inside Change releases mu_ as
  // the exception unwinds.
  bool CheckLine(int id, int index, bool checked) override {
    return Change(id, ControlKind::kCheckList,
                  "tick " + std::to_string(id) + " " + std::to_string(index) + " " + std::to_string(checked),
                  [&](ControlState& c) { c.lines.at(index).checked = checked; });
  }
  // The matching action is copied under the lock and run after it is released, so the action can
  // call back into this fake without deadlocking. If several actions share an id, the last one
  // registered wins.
  bool Press(int id) override {
    std::function<void()> action;
    {
      std::lock_guard lock(mu_);
      if (ended_) return false;
      // A sheet's OK, Cancel and Apply buttons belong to no page, so they pass here even though no
      // ControlState exists for them.
      bool sheet_button = !pages_.empty() && (id == IDOK || id == IDCANCEL || id == ID_APPLY_NOW);
      ControlState* c = Find(id);
      if (!sheet_button && (c == nullptr || !c->enabled ||
                            (c->kind != ControlKind::kButton && c->kind != ControlKind::kDefButton))) {
        return false;
      }
      // Apply is refused until some Change has enabled it.
      if (id == ID_APPLY_NOW && !shot_.apply_enabled) return false;
      log_.push_back("press " + std::to_string(id));
      // OK on a sheet first applies any pending changes, the same way Apply does, before it ends
      // the sheet.
      if (!pages_.empty() && (id == ID_APPLY_NOW || id == IDOK) && shot_.apply_enabled) {
        log_.push_back("apply");
        shot_.apply_enabled = false;
      }
      if (id == kSelectAll || id == kClearAll) {
        for (ControlState& s : shot_.controls) {
          if (s.kind == ControlKind::kCheckBox) s.checked = id == kSelectAll;
          for (ListLine& line : s.lines) line.checked = id == kSelectAll;
        }
      }
      for (auto& [button, a] : actions_) {
        if (button == id) action = a;
      }
    }
    if (action) action();
    // A plain dialog ends with the pressed button's id. A sheet ends with 1 for OK and 0 for
    // Cancel; for example, Press(IDOK) on a sheet calls End(1).
    if (id == IDOK || id == IDCANCEL) End(pages_.empty() ? id : id == IDOK);
    return true;
  }
  bool Close() override {
    {
      std::lock_guard lock(mu_);
      if (ended_) return false;
      log_.push_back("close");
    }
    // Closing gives the same result as Cancel: IDCANCEL for a dialog and 0 for a sheet.
    End(pages_.empty() ? IDCANCEL : 0);
    return true;
  }
  // The help engine's answers: a topic per control, the one-item menu.
  bool AskHelp(int id) override {
    Log("help " + std::to_string(id));
    // The topic number is 1000 plus the control id, so control 101 gets 1101. The presenter is
    // called with no lock held.
    presenter_->ShowHelp({window(), "sample.hlp", uint32_t(1000 + id), "Topic of control " + std::to_string(id)});
    return true;
  }
  bool RightClick(int id) override {
    Log("right-click " + std::to_string(id));
    // The menu's single item carries command 1. Only that answer leads to AskHelp; any other
    // answer just returns true.
    MenuRequest menu{window(), 0, 0, {{0, "What's This?", 1, 0}}};
    if (presenter_->TrackMenu(menu) == 1) return AskHelp(id);
    return true;
  }
  // This only checks that the control exists on the current page; it changes nothing and logs
  // nothing.
  bool SetFocus(int id) override { return Find(id) != nullptr; }
  bool SelectPage(int index) override {
    std::lock_guard lock(mu_);
    if (ended_ || index < 0 || index >= int(pages_.size())) return false;
    // The live controls are saved back before the swap, so edits on a page survive switching away
    // and back.
    pages_[shot_.active_page] = shot_.controls;
    shot_.controls = pages_[shot_.active_page = index];
    log_.push_back("page " + std::to_string(index));
    return true;
  }

 private:
  // Searches only the active page's controls and returns the first one with that id. Labels all
  // share -1.
  ControlState* Find(int id) {
    for (ControlState& c : shot_.controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
  void Log(std::string line) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(line));
  }
  // This is the single gate for control edits. It rejects the call when the dialog has ended or
  // the control is missing, of the wrong kind, disabled or hidden.
  bool Change(int id, ControlKind kind, std::string line, const std::function<void(ControlState&)>& change) {
    std::lock_guard lock(mu_);
    ControlState* c = Find(id);
    if (ended_ || c == nullptr || c->kind != kind || !c->enabled || !c->visible) return false;
    change(*c);
    log_.push_back(std::move(line));
    if (!pages_.empty()) shot_.apply_enabled = true;  // the page says it changed
    return true;
  }
  // The state is set and any waiters are woken before the presenter is told. The presenter is
  // called without the lock, so it can call Snapshot or ended.
  void End(intptr_t result) {
    {
      std::lock_guard lock(mu_);
      ended_ = true;
      result_ = result;
    }
    ended_cv_.notify_all();
    presenter_->DialogEnded(window(), result);
  }

  mutable std::mutex mu_;
  std::condition_variable ended_cv_;
  DialogSnapshot shot_;
  Presenter* presenter_;
  std::vector<std::vector<ControlState>> pages_;
  std::vector<std::pair<int, std::function<void()>>> actions_;
  std::vector<std::string> log_;
  bool ended_ = false;
  intptr_t result_ = 0;
};

// A sample with every kind of control.
inline DialogSnapshot SampleDialog() {
  DialogSnapshot d;
  d.caption = "Sample";
  d.cx = 200;
  d.cy = 118;
  d.controls = {
      Control(ControlKind::kIcon, -1, "102", 8, 6, 21, 20, SS_ICON),
      Control(ControlKind::kLabel, -1, "&Name:", 36, 10, 30, 8),
      Control(ControlKind::kEdit, 101, "Ann", 68, 8, 70, 12, ES_AUTOHSCROLL),
      Control(ControlKind::kCheckBox, 102, "&Verbose", 36, 26, 60, 10),
      Control(ControlKind::kGroupBox, -1, "Interval", 8, 40, 90, 36),
      Control(ControlKind::kRadioButton, 103, "Daily", 14, 52, 60, 10),
      Control(ControlKind::kRadioButton, 104, "Weekly", 14, 62, 60, 10),
      Control(ControlKind::kLabel, -1, "Agents:", 104, 40, 40, 8),
      Control(ControlKind::kCheckList, 105, "", 104, 50, 92, 34),
      Control(ControlKind::kLabel, -1, "Language:", 8, 82, 40, 8),
      Control(ControlKind::kListBox, 106, "", 8, 92, 90, 22),
      Control(ControlKind::kDefButton, IDOK, "OK", 144, 6, 50, 14),
      Control(ControlKind::kButton, IDCANCEL, "Cancel", 144, 23, 50, 14),
      Control(ControlKind::kButton, kSelectAll, "Select &All", 104, 96, 50, 14),
  };
  // Index 6 is Weekly, matching the helper's CheckRadioButton call that picks kWeekly.
  d.controls[6].checked = true;
  // Files and Web are checked, matching what the helper's WM_INITDIALOG sets.
  d.controls[8].lines = Lines({{"Files", true}, {"Mail", false}, {"Web", true}});
  d.controls[10].lines = Lines({{"English", false}, {"German", false}});
  // English is selected, as LB_SETCURSEL 0 does in the helper.
  d.controls[10].lines[0].selected = true;
  return d;
}

// A sheet of two pages; Apply is enabled by a change.
inline DialogSnapshot SampleSheet() {
  DialogSnapshot d;
  d.caption = "Properties for Ann";
  d.cx = 194;  // a page of 180 by 60 and the sheet's margins, tabs and buttons
  d.cy = 109;
  // Only the tab titles are set here; the pages' controls come from SampleSheetPages and are
  // passed to the constructor.
  d.pages = {"General", "Unix"};
  return d;
}

// This mirrors the helper's two page templates. The Unix edit starts as "/bin/sh", the text
// PageProc sets on WM_INITDIALOG.
inline std::vector<std::vector<ControlState>> SampleSheetPages() {
  return {
      {Control(ControlKind::kLabel, -1, "Comment:", 8, 10, 40, 8),
       Control(ControlKind::kEdit, 201, "", 50, 8, 120, 12)},
      {Control(ControlKind::kLabel, -1, "Shell:", 8, 10, 40, 8),
       Control(ControlKind::kEdit, 301, "/bin/sh", 50, 8, 120, 12),
       Control(ControlKind::kCheckBox, 302, "Locked", 8, 28, 60, 10)},
  };
}

}  // namespace platform::testing

#endif  // TREVALO_PLATFORM_UI_TESTS_FAKE_DIALOG_H_
