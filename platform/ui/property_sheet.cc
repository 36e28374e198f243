// Property sheets: a dialog of its own making with OK, Cancel and Apply,
// and the pages inside it as child dialogs, each created when first shown.
#include "platform/property_sheet.h"

#include <algorithm>
#include <map>

#include "dialog_internal.h"
#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "sheet_internal.h"

namespace platform {
namespace sheet_internal {
namespace {

using namespace ui_internal;

// The sheet's layout in dialog units: a margin, the row of tabs above the
// page, and the row of buttons below it.
constexpr int kMargin = 7;
// Create places each page window at (kMargin, kMargin + kTabsHeight) in dialog units, and Layout
// reserves the same rows, so these constants describe both the sheet's size and where its pages
// sit.
constexpr int kTabsHeight = 14;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;

// Posted to a modeless sheet that ended, so that it is destroyed after the
// click that ended it has been handled. In the range the system keeps for
// itself: no program's message has it.
constexpr UINT kDestroySheet = 0x03F2;

// Created on first use and never freed, like the map below, so no destructor runs for them at
// process exit.
std::mutex& SheetsMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}
// Each live sheet window maps to its Sheet. PropertySheet adds the entry once the window exists
// and WM_DESTROY removes it, so FindSheet returns null before and after.
std::map<HWND, std::shared_ptr<Sheet>>& Sheets() {
  static auto* sheets = new std::map<HWND, std::shared_ptr<Sheet>>;
  return *sheets;
}

// An integer caption is a string-resource id looked up in hInstance's table; a missing module or
// row leaves the caption empty. With PSH_PROPTITLE it is prefixed, e.g. "Mouse" gives "Properties
// for Mouse".
std::string SheetCaption(const PROPSHEETHEADER& header) {
  std::string caption;
  if (header.pszCaption && IS_INTRESOURCE(header.pszCaption)) {
    const TrevaloResourceTable* table = header.hInstance ? ModuleResources(header.hInstance) : nullptr;
    const StringResource* row =
        table ? FindString(*table, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(header.pszCaption))) : nullptr;
    if (row) caption = row->text;
  } else if (header.pszCaption) {
    caption = header.pszCaption;
  }
  return (header.dwFlags & PSH_PROPTITLE) ? "Properties for " + caption : caption;
}

// The sheet's template: as large as its largest page.
void Layout(Sheet& sheet) {
  int page_cx = 0, page_cy = 0;
  for (HPROPSHEETPAGE page : sheet.pages) {
    page_cx = std::max<int>(page_cx, page->dialog.cx);
    page_cy = std::max<int>(page_cy, page->dialog.cy);
  }
  // Example: pages of 200x150 and 180x160 give page_cx 200 and page_cy 160, so cx = max(214, 172)
  // = 214 and cy = 7+14+160+7+14+7 = 209. The buttons sit at y 188, with Apply at x 157, Cancel at
  // 103 and OK at 49. With tiny pages, the button row's 172 sets the width.
  const int cx = std::max(page_cx + 2 * kMargin, 3 * kButtonWidth + 2 * kButtonGap + 2 * kMargin);
  const int cy = kMargin + kTabsHeight + page_cy + kMargin + kButtonHeight + kMargin;
  const int y = cy - kMargin - kButtonHeight;
  int x = cx - kMargin - kButtonWidth;
  // Buttons are placed right to left from the right margin, so without Apply, Cancel takes the
  // rightmost slot. Apply starts disabled and is enabled only by Changed.
  if (!(sheet.flags & PSH_NOAPPLYNOW)) {
    sheet.buttons.push_back(Button(ID_APPLY_NOW, "&Apply", x, y, kButtonWidth, kButtonHeight,
                                   WS_TABSTOP | WS_VISIBLE | WS_DISABLED));
    x -= kButtonWidth + kButtonGap;
  }
  sheet.buttons.push_back(Button(IDCANCEL, "Cancel", x, y, kButtonWidth, kButtonHeight));
  x -= kButtonWidth + kButtonGap;
  sheet.buttons.push_back(DefButton(IDOK, "OK", x, y, kButtonWidth, kButtonHeight));
  std::reverse(sheet.buttons.begin(), sheet.buttons.end());  // OK, Cancel, Apply: the tab order
  // The template keeps pointers into sheet.caption and sheet.buttons, so neither may change or
  // reallocate while the dialog is built from it. The width and height are narrowed to int16_t.
  sheet.dialog = DialogTemplate{0,       nullptr,        sheet.caption.c_str(), int16_t(cx),
                                int16_t(cy), "MS Sans Serif", 8,          kDialogStyle,
                                sheet.buttons.data(), sheet.buttons.size()};
}

// What the sheet does; runs on the sheet's thread.
class SheetLogic {
 public:
  explicit SheetLogic(std::shared_ptr<Sheet> sheet) : sheet_(std::move(sheet)) {}

  // The sheet window's dialog procedure: it returns TRUE for what it handled, and an answer a
  // caller reads is left in DWLP_MSGRESULT.
  intptr_t Message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Shows the first page that can be created, from start on; false when
  // none can.
  bool Start(int start);

 private:
  // Null for an index out of range, which ends every loop of the form Page(i) at the first missing
  // index.
  HPROPSHEETPAGE Page(int index) const {
    std::lock_guard lock(sheet_->mu);
    return index >= 0 && index < int(sheet_->pages.size()) ? sheet_->pages[index] : nullptr;
  }
  // The value is -1 before Start has shown a page and after WM_DESTROY.
  int Active() const {
    std::lock_guard lock(sheet_->mu);
    return sheet_->active;
  }
  LONG_PTR Notify(HPROPSHEETPAGE page, UINT code, LPARAM param = 0);
  // The page's window, made when first needed; false (and the page gone
  // from the sheet) when its callback refuses or its window cannot be made.
  bool Create(int index);
  bool Select(int index);
  bool Apply(bool closing);
  void End();
  void Changed(HWND page_window, bool changed);
  bool Press(int id);

  std::shared_ptr<Sheet> sheet_;
  // The page whose window is being made: it may report changes from its
  // WM_INITDIALOG, before its window is known.
  HPROPSHEETPAGE creating_ = nullptr;
};

// Sent synchronously. A null page or one whose window was never made answers 0, which callers read
// as FALSE: no objection.
LONG_PTR SheetLogic::Notify(HPROPSHEETPAGE page, UINT code, LPARAM param) {
  if (!page || !page->window) return 0;
  PSHNOTIFY note;
  note.hdr.hwndFrom = sheet_->window;
  note.hdr.code = code;
  note.lParam = param;
  return SendMessage(page->window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
}

// On failure the page is erased from the list before ReleasePage deletes it. A later active page
// shifts down, e.g. active 3 becomes 2 when index 1 goes.
bool SheetLogic::Create(int index) {
  HPROPSHEETPAGE page = Page(index);
  if (!page) return false;
  if (page->window) return true;
  HWND window = nullptr;
  // A PSPCB_CREATE answer of 0 refuses the page; pages without a callback get 1 from PageCallback.
  if (PageCallback(page, PSPCB_CREATE) != 0) {
    DialogSetup setup;
    setup.parent = sheet_->window;
    setup.proc = page->record()->pfnDlgProc;
    // WM_INITDIALOG receives the page's own copy of the record, including any caller fields past
    // the standard size.
    setup.param = reinterpret_cast<LPARAM>(page->record());
    // Set only while the window is made, so that a PSM_CHANGED sent from WM_INITDIALOG reaches
    // this page before page->window is known.
    creating_ = page;
    window = CreateDialogWindow(page->dialog, setup);
    creating_ = nullptr;
  }
  if (!window) {
    {
      std::lock_guard lock(sheet_->mu);
      sheet_->pages.erase(sheet_->pages.begin() + index);
      if (sheet_->active > index) --sheet_->active;
    }
    ReleasePage(page);
    return false;
  }
  // The page rectangle in dialog units, converted to pixels by the sheet's font. It is moved
  // without repainting because the page window has not been shown yet.
  RECT place{kMargin, kMargin + kTabsHeight, kMargin + page->dialog.cx, kMargin + kTabsHeight + page->dialog.cy};
  MapDialogRect(sheet_->window, &place);
  MoveWindow(window, place.left, place.top, place.right - place.left, place.bottom - place.top, false);
  // The window is stored under the lock because a driver reads it from other threads.
  std::lock_guard lock(sheet_->mu);
  page->window = window;
  return true;
}

// Each failed Create removes a page, so the loop ends. Example: pages A, B and C with start 1
// where B refuses: B leaves, C becomes index 1 and is tried next.
bool SheetLogic::Start(int start) {
  if (!Page(start)) start = 0;
  // A page that cannot be created leaves the sheet and the next one takes
  // its place; past the last, the first.
  for (;;) {
    if (!Page(start)) {
      if (start == 0) return false;
      start = 0;
    } else if (Create(start)) {
      break;
    }
  }
  HPROPSHEETPAGE page = Page(start);
  // Unlike Select, the PSN_SETACTIVE answer is ignored here: the first page shows whatever it
  // says.
  Notify(page, PSN_SETACTIVE);
  ShowWindow(page->window, SW_SHOW);
  std::lock_guard lock(sheet_->mu);
  sheet_->active = start;
  return true;
}

// The old page can veto with a non-FALSE PSN_KILLACTIVE. If the new page cannot be made, or
// answers -1 to PSN_SETACTIVE, the old page stays active and is told PSN_SETACTIVE again.
bool SheetLogic::Select(int index) {
  const int old = Active();
  if (index == old) return true;
  if (!Page(index)) return false;
  HPROPSHEETPAGE from = Page(old);
  if (Notify(from, PSN_KILLACTIVE) != FALSE) return false;  // its fields are not valid
  HPROPSHEETPAGE to = Page(index);
  if (!Create(index)) {
    Notify(from, PSN_SETACTIVE);
    return false;
  }
  if (Notify(to, PSN_SETACTIVE) == -1) {
    Notify(from, PSN_SETACTIVE);
    return false;
  }
  // from is null only when no page was active.
  if (from) ShowWindow(from->window, SW_HIDE);
  ShowWindow(to->window, SW_SHOW);
  {
    std::lock_guard lock(sheet_->mu);
    sheet_->active = index;
  }
  TellChanged(sheet_->window);
  return true;
}

// The active page must first pass PSN_KILLACTIVE. Then each page with a window gets PSN_APPLY,
// with lParam true when OK is closing the sheet. Either invalid answer stops the loop and leaves
// later pages unapplied; PSNRET_INVALID also switches to the failing page.
bool SheetLogic::Apply(bool closing) {
  if (Notify(Page(Active()), PSN_KILLACTIVE) != FALSE) return false;
  for (int i = 0; HPROPSHEETPAGE page = Page(i); ++i) {
    if (!page->window) continue;
    LONG_PTR answer = Notify(page, PSN_APPLY, closing);
    if (answer == PSNRET_INVALID) Select(i);
    if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  {
    std::lock_guard lock(sheet_->mu);
    for (HPROPSHEETPAGE page : sheet_->pages) page->changed = false;
  }
  // Stays true for the sheet's life, so the sheet's result is 1 even if Cancel follows a
  // successful Apply.
  sheet_->applied = true;
  if (HWND apply = GetDlgItem(sheet_->window, ID_APPLY_NOW)) EnableWindow(apply, false);
  return true;
}

// A modeless sheet is destroyed through the posted kDestroySheet, which runs only after the click
// handler that called End has returned.
void SheetLogic::End() {
  EndDialog(sheet_->window, sheet_->applied ? 1 : 0);
  if (sheet_->flags & PSH_MODELESS) PostMessage(sheet_->window, kDestroySheet, 0, 0);
}

// The flag is set on the page whose window sent the message, or on the page still inside
// WM_INITDIALOG. Apply is then enabled if any page is changed, e.g. it stays enabled when A is
// changed and B sends PSM_UNCHANGED.
void SheetLogic::Changed(HWND page_window, bool changed) {
  bool any = false;
  {
    std::lock_guard lock(sheet_->mu);
    for (HPROPSHEETPAGE page : sheet_->pages) {
      if (page->window == page_window || (page == creating_ && page_window)) page->changed = changed;
      any = any || page->changed;
    }
  }
  if (HWND apply = GetDlgItem(sheet_->window, ID_APPLY_NOW)) EnableWindow(apply, any);
}

// Returns true for the sheet's three buttons even when the action is refused, so the click counts
// as handled.
bool SheetLogic::Press(int id) {
  switch (id) {
    case IDOK:
      if (Apply(true)) End();
      return true;
    case IDCANCEL: {
      if (Notify(Page(Active()), PSN_QUERYCANCEL) != FALSE) return true;  // the page keeps the sheet open
      // Every page gets PSN_RESET; Notify skips pages that were never created.
      for (int i = 0; HPROPSHEETPAGE page = Page(i); ++i) Notify(page, PSN_RESET);
      End();
      return true;
    }
    case ID_APPLY_NOW:
      Apply(false);
      return true;
    default:
      return false;
  }
}

intptr_t SheetLogic::Message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // This is set here rather than after CreateDialogWindow returns, because the pages made
      // later need sheet_->window as their parent and as the sender of notifications.
      sheet_->window = window;
      return FALSE;  // the focus goes to the page
    case WM_COMMAND:
      // Only button clicks are handled; any other WM_COMMAND returns FALSE.
      return HIWORD(wparam) == BN_CLICKED && Press(LOWORD(wparam)) ? TRUE : FALSE;
    case PSM_CHANGED:
    case PSM_UNCHANGED:
      Changed(reinterpret_cast<HWND>(wparam), message == PSM_CHANGED);
      return TRUE;
    case PSM_APPLY:
      // The answer is 1 when the apply succeeded and 0 when a page refused.
      SetWindowLongPtr(window, DWLP_MSGRESULT, Apply(false));
      return TRUE;
    case PSM_PRESSBUTTON: {
      // A PSBTN_ value not in this table presses nothing.
      static constexpr std::pair<WPARAM, int> kButtons[] = {
          {PSBTN_OK, IDOK}, {PSBTN_CANCEL, IDCANCEL}, {PSBTN_APPLYNOW, ID_APPLY_NOW}};
      for (const auto& [button, id] : kButtons) {
        if (button == wparam) Press(id);
      }
      return TRUE;
    }
    case PSM_SETCURSEL: {
      // A nonzero lparam names the page by its handle and overrides wparam. A handle not in the
      // sheet gives -1, which Select refuses.
      int index = static_cast<int>(wparam);
      if (lparam) {
        std::lock_guard lock(sheet_->mu);
        auto it = std::find(sheet_->pages.begin(), sheet_->pages.end(), reinterpret_cast<HPROPSHEETPAGE>(lparam));
        index = it == sheet_->pages.end() ? -1 : int(it - sheet_->pages.begin());
      }
      SetWindowLongPtr(window, DWLP_MSGRESULT, Select(index));
      return TRUE;
    }
    case kDestroySheet:
      DestroyWindow(window);
      return TRUE;
    case WM_DESTROY: {
      std::vector<HPROPSHEETPAGE> pages;
      {
        std::lock_guard lock(sheet_->mu);
        // Pages are moved out and active reset under the lock, so a driver reading meanwhile sees
        // no pages. ReleasePage then destroys each window and page outside the lock.
        pages.swap(sheet_->pages);
        sheet_->active = -1;
      }
      for (HPROPSHEETPAGE page : pages) ReleasePage(page);
      std::lock_guard lock(SheetsMutex());
      // Once erased, the Sheet lives only as long as the SheetLogic and any drivers still hold it.
      Sheets().erase(window);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// The caller gets shared ownership, so the Sheet stays valid even if its window is destroyed
// meanwhile.
std::shared_ptr<Sheet> FindSheet(HWND window) {
  std::lock_guard lock(SheetsMutex());
  auto it = Sheets().find(window);
  return it == Sheets().end() ? nullptr : it->second;
}

}  // namespace sheet_internal

using namespace sheet_internal;

// Returns -1 on failure. A modeless sheet returns its window handle; a modal one returns 1 when
// any Apply succeeded and 0 otherwise.
intptr_t PropertySheet(const PROPSHEETHEADER* header) {
  if (!header || header->dwSize < sizeof(PROPSHEETHEADER) || header->nPages == 0 ||
      header->nPages > MAXPROPPAGES || !header->phpage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto sheet = std::make_shared<Sheet>();
  sheet->flags = header->dwFlags;
  sheet->caption = SheetCaption(*header);
  // The sheet owns every page it was given, even when it cannot show.
  bool all_taken = true;
  // Every valid page is taken even when another fails. On failure all taken pages are released, so
  // they are destroyed, not handed back, and invalid handles are left untouched.
  for (UINT i = 0; i < header->nPages; ++i) {
    if (TakePage(header->phpage[i])) {
      sheet->pages.push_back(header->phpage[i]);
    } else {
      all_taken = false;
    }
  }
  if (!all_taken) {
    for (HPROPSHEETPAGE page : sheet->pages) ReleasePage(page);
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Layout(*sheet);

  // The procedure lambda holds the SheetLogic by shared_ptr, keeping it alive for as long as the
  // dialog keeps its procedure.
  auto logic = std::make_shared<SheetLogic>(sheet);
  ui_internal::DialogSetup setup;
  setup.parent = header->hwndParent;
  setup.proc = [logic](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return logic->Message(window, message, wparam, lparam);
  };
  setup.modal = !(sheet->flags & PSH_MODELESS);
  HWND window = ui_internal::CreateDialogWindow(sheet->dialog, setup);
  if (!window) {
    // Without a window there is no WM_DESTROY to release the pages, so they are released here.
    for (HPROPSHEETPAGE page : sheet->pages) ReleasePage(page);
    return -1;
  }
  {
    std::lock_guard lock(SheetsMutex());
    // Registered before Start, so FindSheet and drivers can find the sheet while its first page is
    // being created.
    Sheets()[window] = sheet;
  }
  // The driver is made only now because SheetDriver copies sheet->window when it is constructed.
  ui_internal::SetDialogDriver(window, MakeSheetDriver(sheet));
  // If no page can be made, destroying the window runs WM_DESTROY, which releases what is left and
  // removes the map entry.
  if (!logic->Start(static_cast<int>(header->nStartPage))) {
    DestroyWindow(window);
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (sheet->flags & PSH_MODELESS) {
    ShowWindow(window, SW_SHOW);
    return reinterpret_cast<intptr_t>(window);
  }
  ui_internal::RunModal(window);
  return sheet->applied ? 1 : 0;
}

// Only pages already created appear, in tab order; an unknown window gives an empty list.
std::vector<HWND> GetSheetPages(HWND window) {
  std::vector<HWND> windows;
  std::shared_ptr<Sheet> sheet = FindSheet(window);
  if (!sheet) return windows;
  std::lock_guard lock(sheet->mu);
  for (HPROPSHEETPAGE page : sheet->pages) {
    if (page->window) windows.push_back(page->window);
  }
  return windows;
}

}  // namespace platform
