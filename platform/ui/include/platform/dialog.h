// Dialogs built from templates (resource_templates.h), their controls, and
// the window functions dialogs use.
//
// A dialog is a top-level window of the calling thread (found by caption
// like any other); each control is a child window with its id. A template
// with WS_CHILD (a property page) makes a child dialog inside the window
// passed as owner instead. The dialog procedure runs on the owning thread,
// gets WM_INITDIALOG with the parameter (answering TRUE gives the focus to
// the first WS_TABSTOP control), then WM_COMMAND (MAKEWPARAM(id, code),
// control) for clicks, edits and focus changes of edits, WM_NOTIFY
// (NMHDR*) for list view changes, WM_HELP (HELPINFO*) for F1 on a control,
// WM_CONTEXTMENU (window, position) for a right click, WM_CLOSE and
// WM_DESTROY. What it answers TRUE to is answered with its DWLP_MSGRESULT
// slot (WM_INITDIALOG excepted). What it does not handle (answers FALSE)
// gets the default handling: WM_CLOSE becomes IDCANCEL (unless the Cancel
// button is disabled); IDCANCEL ends a dialog with IDCANCEL, IDOK with
// IDOK; WM_HELP and WM_CONTEXTMENU go up to the parent (a page's sheet)
// or, for help, the owner. As on the original platform, text the program
// sets in a one-line edit reaches the procedure as EN_CHANGE too.
//
// The process's presenter (presenter.h) hears of a top-level dialog each
// time it comes into view (DialogShown), when the program changes what it
// shows (DialogChanged), when a modeless one is hidden (WindowChanged
// "hidden") and when it ends (DialogEnded: a modal one at its end, a
// modeless one when destroyed); a person (or a test's script) acts on it
// through its DialogDriver (dialog_driver.h).
//
// Text goes in and out in CP1252, as the deliverables hold it.
#ifndef TREVALO_PLATFORM_DIALOG_H_
#define TREVALO_PLATFORM_DIALOG_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resource_templates.h"
#include "platform/resources.h"
#include "platform/ui_types.h"

namespace platform {

// clang-format off
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED   = 1;

// Errors: the original platform's numbers.
inline constexpr uint32_t ERROR_CONTROL_ID_NOT_FOUND = 1421;
inline constexpr uint32_t ERROR_INVALID_INDEX = 1413;          // no such window data slot
inline constexpr uint32_t ERROR_TLW_WITH_WSCHILD = 1406;       // a child dialog without a parent
inline constexpr uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// List messages (SendDlgItemMessage) for list boxes.
inline constexpr UINT LB_ADDSTRING    = 0x0180;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL    = 0x0186;
inline constexpr UINT LB_GETCURSEL    = 0x0188;
inline constexpr UINT LB_GETTEXT      = 0x0189;
inline constexpr UINT LB_GETTEXTLEN   = 0x018A;
inline constexpr UINT LB_GETCOUNT     = 0x018B;
inline constexpr UINT LB_GETITEMDATA  = 0x0199;
inline constexpr UINT LB_SETITEMDATA  = 0x019A;
inline constexpr int  LB_ERR          = -1;

// Button messages.
inline constexpr UINT BM_GETCHECK     = 0x00F0;
inline constexpr UINT BM_SETCHECK     = 0x00F1;

// Keys a dialog handles in IsDialogMessage (WM_KEYDOWN's wParam).
inline constexpr WPARAM VK_RETURN     = 0x0D;
inline constexpr WPARAM VK_ESCAPE     = 0x1B;
inline constexpr WPARAM VK_F1         = 0x70;
// clang-format on

// Modal: creates the dialog, runs its own message loop on the calling
// thread (other windows of the thread keep getting their messages) until
// EndDialog, destroys it and returns EndDialog's result. -1 with the last
// error set when the template is missing (ERROR_RESOURCE_NAME_NOT_FOUND)
// or the window cannot be made. owner may be null; it is disabled while
// the dialog runs.
intptr_t DialogBoxParam(const ResourceSource& resources, ResourceRef dialog, HWND owner, DialogProc proc,
                        LPARAM param);
intptr_t DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, DialogProc proc, LPARAM param);

// Modeless: creates the dialog and returns at once; the thread's message
// loop serves it (pass its messages through IsDialogMessage). Shown when
// the template has WS_VISIBLE, else after ShowWindow. Null with the last
// error set on failure; DestroyWindow ends it.
HWND CreateDialogParam(const ResourceSource& resources, ResourceRef dialog, HWND owner, DialogProc proc,
                       LPARAM param);
HWND CreateDialogIndirectParam(const DialogTemplate& dialog, HWND owner, DialogProc proc, LPARAM param);

// Ends a modal dialog with result once its procedure returns; for a
// modeless dialog it only hides it. False for a window that is not a dialog.
bool EndDialog(HWND dialog, intptr_t result);

// True when msg was for the dialog or one of its controls and has been
// handled (dispatched) here.
bool IsDialogMessage(HWND dialog, MSG* msg);

// Controls.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);  // 0 for a window that is not a control
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);

// Copies the control's text into buffer (size bytes with the NUL), cut to
// fit as the platform cuts it; returns the length copied without the NUL.
// 0 with ERROR_CONTROL_ID_NOT_FOUND for an unknown id.
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
std::string GetDlgItemText(HWND dialog, int id);
bool SetDlgItemText(HWND dialog, int id, std::string_view text);
// The text read as a number: leading blanks, an optional '-' when
// is_signed; *translated false (and 0) when it is not a number or
// overflows.
UINT GetDlgItemInt(HWND dialog, int id, bool* translated, bool is_signed);
bool SetDlgItemInt(HWND dialog, int id, UINT value, bool is_signed);

UINT IsDlgButtonChecked(HWND dialog, int id);
bool CheckDlgButton(HWND dialog, int id, UINT state);
// Checks `check` and clears the others of first..last.
bool CheckRadioButton(HWND dialog, int first, int last, int check);

bool EnableWindow(HWND window, bool enable);  // returns whether it was disabled
bool IsWindowEnabled(HWND window);
HWND SetFocus(HWND window);  // returns the window that had the focus
HWND GetFocus();

// List views with check boxes (ControlKind::kCheckList). Lines are kept
// in text order when the control has LVS_SORTASCENDING, else in insertion
// order; index is then the line's place.
int ListInsertLine(HWND list, std::string_view text, LPARAM data);  // -1 on failure
int ListLineCount(HWND list);
std::string ListLineText(HWND list, int index);
LPARAM ListLineData(HWND list, int index);
bool ListLineChecked(HWND list, int index);
bool ListSetLineChecked(HWND list, int index, bool checked);  // sends LVN_ITEMCHANGED
bool ListDeleteAll(HWND list);

// Window data slots: GWLP_USERDATA for any window, DWLP_MSGRESULT /
// DWLP_USER for dialogs. Returns the previous value.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtr(HWND window, int index);

// A control's dialog, a dialog's owner, a page's sheet; null for none.
HWND GetParent(HWND window);
// The window's enabled pop-up that was active last (a modal dialog it
// owns), or the window itself. For another process's window: the newest
// pop-up it owns, or the window itself.
HWND GetLastActivePopup(HWND window);

// Places in pixels on the presenter's screen (dialog units converted with
// the dialog font: MapDialogRect).
bool GetWindowRect(HWND window, RECT* rect);
bool GetClientRect(HWND window, RECT* rect);
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
bool MapDialogRect(HWND dialog, RECT* rect);
// The mouse cursor, as the presenter last knew it ((0,0) headless).
bool GetCursorPos(POINT* point);
bool SetCursorPos(int x, int y);

}  // namespace platform

#endif  // TREVALO_PLATFORM_DIALOG_H_
