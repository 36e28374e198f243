// What dialogs, their controls and property sheets share inside platform/ui.
//
// A dialog is a window with DialogData; each control is a child window with
// ControlData. A property sheet is itself a dialog (made from a template it
// builds) and each page a child dialog (DS_CONTROL, WS_CHILD) inside it:
//   HWND page = CreateDialogWindow(page_template, {.parent = sheet, .proc = page_proc, .param = lp});
// The sheet sends its pages WM_NOTIFY with SendMessage (the answer is the
// page's DWLP_MSGRESULT when its procedure returned TRUE), reads them with
// ReadControls and acts on them as a person with the Person* functions.
//
// Everything here is guarded by TableMutex() unless said otherwise.
#ifndef TREVALO_PLATFORM_UI_DIALOG_INTERNAL_H_
#define TREVALO_PLATFORM_UI_DIALOG_INTERNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_driver.h"
#include "platform/resource_templates.h"
#include "platform/ui_types.h"
#include "ui_internal.h"

namespace platform::ui_internal {

struct ControlData {
  ControlKind kind = ControlKind::kLabel;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units, from the template
  bool checked = false;
  std::vector<ListLine> lines;
};

struct DialogData {
  uint32_t template_id = 0;
  int16_t cx = 0, cy = 0;
  std::string font;
  uint16_t point_size = 0;
  DialogProc proc;
  LONG_PTR msg_result = 0;  // DWLP_MSGRESULT
  LONG_PTR user = 0;        // DWLP_USER
  bool modal = false;
  bool ended = false;       // EndDialog was called
  intptr_t result = 0;
  bool shown = false;       // the presenter has been told it shows
  HWND focus = nullptr;     // its control that has (or last had) the focus
  std::shared_ptr<DialogDriver> driver;  // what the presenter gets
};

struct DialogSetup {
  HWND parent = nullptr;  // the owner of a pop-up; the parent of a WS_CHILD (page) template
  DialogProc proc;
  LPARAM param = 0;
  bool modal = false;     // shown by RunModal, not at creation
};

// A rectangle in dialog units of a dialog font of that size, in pixels.
RECT DialogUnitsToPixels(uint16_t point_size, RECT rect);

// Creates the dialog and its controls, sends WM_INITDIALOG and shows it
// when the template has WS_VISIBLE (a modal one waits for RunModal). Null
// with the last error set when a top-level one cannot be published, or a
// WS_CHILD template has no parent (ERROR_TLW_WITH_WSCHILD).
HWND CreateDialogWindow(const DialogTemplate& dialog, const DialogSetup& setup);
// Shows the modal dialog (its owner disabled), serves the thread's
// messages until EndDialog, destroys it and returns the result. A quit
// message ends it with IDCANCEL and is posted again for the outer loop.
intptr_t RunModal(HWND dialog);
// The driver the presenter gets for a top-level dialog; the dialog's own
// unless replaced before it shows (a sheet gives its own).
void SetDialogDriver(HWND dialog, std::shared_ptr<DialogDriver> driver);
std::shared_ptr<DialogDriver> DialogDriverOf(HWND dialog);

// Reading, from any thread.
std::vector<ControlState> ReadControls(HWND dialog);
DialogSnapshot SnapshotOf(HWND dialog);
bool DialogOver(HWND dialog);  // ended, destroyed or never a dialog

// A person acting on the controls of dialog (a page for a sheet), from any
// thread: each runs on the dialog's thread and makes the messages the
// action would. False when the dialog or control cannot take it (see
// dialog_driver.h).
bool PersonType(HWND dialog, int id, std::string_view text);
bool PersonSetChecked(HWND dialog, int id, bool checked);
bool PersonSelectLine(HWND dialog, int id, int index, bool double_click);
bool PersonCheckLine(HWND dialog, int id, int index, bool checked);
bool PersonPress(HWND dialog, int id);
bool PersonClose(HWND dialog);
bool PersonAskHelp(HWND dialog, int id);
bool PersonRightClick(HWND dialog, int id);
bool PersonSetFocus(HWND dialog, int id);

// The dialog driver of a plain dialog.
std::shared_ptr<DialogDriver> MakeDialogDriver(HWND dialog);

// The procedure of every control: text, check and list messages.
LRESULT ControlWindowProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
// A control as a person sees it. REQUIRES: TableMutex held.
ControlState ControlStateLocked(HWND control, const WindowState& state, HWND focus);
// The LVN_ITEMCHANGED record of a check-list line's check going from was
// to now. REQUIRES: TableMutex held.
NMLISTVIEW CheckChange(HWND list, const WindowState& state, int index, bool was, bool now);
// Makes the notification of a control to its dialog: WM_COMMAND with code.
void NotifyCommand(HWND control, UINT code);
// Gives the focus and makes the messages for it (edits: EN_KILLFOCUS, EN_SETFOCUS).
HWND MoveFocus(HWND window);

}  // namespace platform::ui_internal

#endif  // TREVALO_PLATFORM_UI_DIALOG_INTERNAL_H_
