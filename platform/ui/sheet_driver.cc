// A person at a property sheet: its own buttons, its tabs, and the
// controls of the page that shows.
#include "dialog_internal.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "sheet_internal.h"

namespace platform::sheet_internal {
namespace {

using namespace ui_internal;

// The ids the sheet window handles itself; Press sends these to the sheet and every other id to
// the page that shows.
bool IsSheetButton(int id) { return id == IDOK || id == IDCANCEL || id == ID_APPLY_NOW; }

class SheetDriver final : public DialogDriver {
 public:
  // window_ is copied here, so the driver must be made after WM_INITDIALOG has set sheet->window.
  explicit SheetDriver(std::shared_ptr<Sheet> sheet) : sheet_(std::move(sheet)), window_(sheet_->window) {}

  HWND window() const override { return window_; }
  bool ended() const override { return DialogOver(window_); }

  // The sheet's own controls are replaced by those of the showing page and template_id by 0. The
  // tab titles, the active index and whether Apply is enabled are added.
  DialogSnapshot Snapshot() const override {
    DialogSnapshot shot = SnapshotOf(window_);
    shot.template_id = 0;
    shot.controls.clear();
    HWND page = nullptr;
    {
      std::lock_guard lock(sheet_->mu);
      for (HPROPSHEETPAGE p : sheet_->pages) shot.pages.push_back(p->title);
      shot.active_page = sheet_->active;
      // The active index and the page list are read under one lock, so they stay consistent with
      // each other.
      if (sheet_->active >= 0) page = sheet_->pages[sheet_->active]->window;
    }
    if (page) shot.controls = ReadControls(page);
    HWND apply = GetDlgItem(window_, ID_APPLY_NOW);
    shot.apply_enabled = apply && IsWindowEnabled(apply);
    return shot;
  }

  bool Type(int id, std::string_view text) override { return PersonType(Page(), id, text); }
  bool SetChecked(int id, bool checked) override { return PersonSetChecked(Page(), id, checked); }
  bool SelectLine(int id, int index, bool double_click) override {
    return PersonSelectLine(Page(), id, index, double_click);
  }
  bool CheckLine(int id, int index, bool checked) override { return PersonCheckLine(Page(), id, index, checked); }
  bool Press(int id) override { return IsSheetButton(id) ? PersonPress(window_, id) : PersonPress(Page(), id); }
  bool Close() override { return PersonClose(window_); }
  bool AskHelp(int id) override { return PersonAskHelp(Page(), id); }
  bool RightClick(int id) override { return PersonRightClick(Page(), id); }
  bool SetFocus(int id) override { return PersonSetFocus(Page(), id); }

  // Goes through the sheet's PSM_SETCURSEL, so the old page can veto; true only when the switch
  // happened.
  bool SelectPage(int index) override {
    if (ended() || index < 0) return false;
    // A dialog's answer to a message it handled is its DWLP_MSGRESULT.
    return SendMessage(window_, PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != 0;
  }

 private:
  // The window of the page that shows; null once the sheet is over.
  HWND Page() const {
    // Null once the sheet is over, so each control action then fails rather than touching a
    // destroyed page.
    if (ended()) return nullptr;
    std::lock_guard lock(sheet_->mu);
    return sheet_->active >= 0 ? sheet_->pages[sheet_->active]->window : nullptr;
  }

  std::shared_ptr<Sheet> sheet_;
  HWND window_;
};

}  // namespace

std::shared_ptr<DialogDriver> MakeSheetDriver(std::shared_ptr<Sheet> sheet) {
  return std::make_shared<SheetDriver>(std::move(sheet));
}

}  // namespace platform::sheet_internal
