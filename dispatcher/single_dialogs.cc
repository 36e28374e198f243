// The About box and the exit confirmation, one of each at a time.
#include "single_dialogs.h"

#include <algorithm>

#include "dispatcher_resources.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace ptvdll {

using namespace platform;

namespace {

// What the About box shows of this build.
constexpr char kVersion[] = "1.0";
constexpr int kBuild = 108;
constexpr char kBuildDate[] = "Fri Jun 26 12:46:23 1998 ";

// The dialog of each kind now shown, or null; the first one to initialise sets it, and Unregister
// clears it only when that same dialog ends.
SingleDialog* open_about = nullptr;
SingleDialog* open_exit = nullptr;

// Lower right corner at the cursor, never off the top or left edge.
void MoveToCursor(HWND dialog) {
  RECT rect;
  POINT cursor;
  if (!GetWindowRect(dialog, &rect) || !GetCursorPos(&cursor)) return;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  MoveWindow(dialog, std::max(0, cursor.x - width), std::max(0, cursor.y - height), width, height, true);
}

}  // namespace

// clang-format off
const MessageEntry SingleDialog::messageEntries[] = {
    OnMessage<&SingleDialog::OnDestroy>(WM_DESTROY),
};
// clang-format on
const MessageMap SingleDialog::messageMap = MakeMessageMap(&CDialog::messageMap, messageEntries);

SingleDialog::SingleDialog(unsigned int template_id, CWnd* owner, SingleDialog** open)
    : CDialog(template_id, owner), open_(open) {}

// A second dialog of a kind moves the one already open to the cursor, brings it forward and ends
// itself with 2; only the first fills itself in through OnRegistered.
intptr_t SingleDialog::OnInitDialog() {
  const bool first = *open_ == nullptr;
  if (first) *open_ = this;
  HWND open = (*open_)->GetSafeHwnd();
  MoveToCursor(open);
  if (!first) {
    SetForegroundWindow(open);
    EndDialog(2);
    return TRUE;
  }
  OnRegistered();
  return TRUE;
}

void SingleDialog::Unregister() {
  if (*open_ == this) *open_ = nullptr;
}

LRESULT SingleDialog::OnDestroy(WPARAM, LPARAM) {
  Unregister();
  return 0;
}

AboutDialog::AboutDialog() : SingleDialog(kDlgAbout, nullptr, &open_about) {}

void AboutDialog::OnRegistered() {
  char text[64];
  HWND dialog = GetSafeHwnd();
  std::snprintf(text, sizeof text, "%s\n", kVersion);
  SetDlgItemText(dialog, kIdVersion, text);
  std::snprintf(text, sizeof text, "Build %d\n", kBuild);
  SetDlgItemText(dialog, kIdBuildId, text);
  SetDlgItemText(dialog, kIdBuildDate, kBuildDate);
}

// The slot is cleared before the dialog ends, so a dialog opened meanwhile takes it rather than
// deferring to this one.
void AboutDialog::OnOK() {
  Unregister();
  EndDialog(1);
}

ExitDialog::ExitDialog(CWnd* owner) : SingleDialog(kDlgExit, owner, &open_exit) {}

void ExitDialog::OnOK() {
  Unregister();
  EndDialog(1);
}

// There is no Unregister here: the WM_DESTROY handler clears the slot when the window goes.
void ExitDialog::OnCancel() { EndDialog(2); }

}  // namespace ptvdll
