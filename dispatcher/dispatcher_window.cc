// The dispatcher window: icon, count, menu, commands and system events.
#include "dispatcher_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dispatcher_resources.h"
#include "dispatcher_state.h"
#include "host_process.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message_queue.h"
#include "platform/system_events.h"
#include "platform/window.h"
#include "single_dialogs.h"

namespace ptvdll {

using namespace platform;

namespace {

// The system's own commands besides the dialog's buttons.
constexpr int kIdClose = 8;

// A tip holds at most this many characters and a NUL.
constexpr size_t kTipLength = sizeof(NOTIFYICONDATA::szTip) - 1;
static_assert(kTipLength == 63);

// The tip for a count: no connection, one, or string 1015 (read into room
// for 100 bytes, as the table's texts are meant to fit) with the count.
std::string TipFor(int count) {
  if (count == 0) return LoadString(Resources(), kStrNoConnection);
  if (count == 1) return LoadString(Resources(), kStrOneConnection);
  std::string pattern = LoadString(Resources(), kStrConnections).substr(0, 99);
  char text[256];
  int n = std::snprintf(text, sizeof text, pattern.c_str(), count);
  return n < 0 ? std::string() : std::string(text);
}

void SetTip(NOTIFYICONDATA* icon, const std::string& tip) {
  std::memset(icon->szTip, 0, sizeof icon->szTip);
  std::memcpy(icon->szTip, tip.data(), std::min(tip.size(), kTipLength));
}

}  // namespace

// clang-format off
const MessageEntry DispatcherWindow::messageEntries[] = {
    OnMessage<&DispatcherWindow::OnClose>(WM_CLOSE),
    OnMessage<&DispatcherWindow::OnGoing>(WM_DESTROY),
    OnMessage<&DispatcherWindow::OnEndSession>(WM_ENDSESSION),
    OnMessage<&DispatcherWindow::OnPowerBroadcast>(WM_POWERBROADCAST),
    OnMessage<&DispatcherWindow::OnDeviceChange>(WM_DEVICECHANGE),
    OnMessage<&DispatcherWindow::OnIconCallback>(kMsgIconCallback),
    OnMessage<&DispatcherWindow::OnRemoveIcon>(kMsgRemoveIcon),
    OnMessage<&DispatcherWindow::OnConnectionOpened>(kMsgConnectionOpened),
    OnMessage<&DispatcherWindow::OnConnectionClosed>(kMsgConnectionClosed),
};
// clang-format on
const MessageMap DispatcherWindow::messageMap = MakeMessageMap(&CDialog::messageMap, messageEntries);

DispatcherWindow::DispatcherWindow() : CDialog(kDlgDispatcher, nullptr) {}

intptr_t DispatcherWindow::OnInitDialog() {
  HWND window = GetSafeHwnd();
  icon_.hWnd = window;
  icon_.uID = kIconEven;
  icon_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  icon_.uCallbackMessage = kMsgIconCallback;
  icon_.hIcon = LoadIcon(Resources(), kIconEven);
  SetTip(&icon_, LoadString(Resources(), kStrNoConnection));
  Shell_NotifyIcon(NIM_ADD, &icon_);
  HICON window_icon = LoadIcon(Resources(), kIconWindow);
  PostMessage(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window_icon));
  PostMessage(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window_icon));
  return TRUE;
}

bool DispatcherWindow::OnDialogMessage(UINT message, WPARAM wparam, LPARAM, intptr_t* result) {
  if (message != WM_COMMAND) return false;
  LRESULT answer = 0;
  switch (LOWORD(wparam)) {
    case kIdYes:
    case kIdExit: answer = ConfirmExit(); break;
    case kIdNo:
    case kIdHide:
      ShowWindow(GetSafeHwnd(), SW_HIDE);
      answer = 1;
      break;
    case kIdClose: End();
    case kIdAbout:
      AboutDialog().DoModal();
      answer = 1;
      break;
    default: break;
  }
  SetWindowLongPtr(GetSafeHwnd(), DWLP_MSGRESULT, answer);
  *result = TRUE;
  return true;
}

LRESULT DispatcherWindow::ConfirmExit() {
  if (ExitDialog(this).DoModal() == kIdNo) return 1;
  End();
}

LRESULT DispatcherWindow::OnClose(WPARAM, LPARAM) {
  ShowWindow(GetSafeHwnd(), SW_HIDE);
  return 1;
}

LRESULT DispatcherWindow::OnGoing(WPARAM, LPARAM) {
  RemoveIcon();
  return 0;
}

LRESULT DispatcherWindow::OnEndSession(WPARAM ending, LPARAM) {
  if (ending) RemoveIcon();
  return 0;
}

LRESULT DispatcherWindow::OnPowerBroadcast(WPARAM event, LPARAM) {
  // Resumed: the host starts afresh (its connections and devices may be
  // gone); when no new host could be started this one goes on.
  if (event == PBT_APMRESUMESUSPEND && StartHostAgain()) End();
  return 0;
}

LRESULT DispatcherWindow::OnDeviceChange(WPARAM event, LPARAM data) {
  if (event != DBT_DEVICEREMOVEPENDING && event != DBT_DEVICEREMOVECOMPLETE) return 0;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return 0;
  if (!(reinterpret_cast<const DEV_BROADCAST_VOLUME*>(data)->dbcv_flags & DBTF_MEDIA)) return 0;
  RemoveIcon();
  EndWindowOwner(kDispatcherCaption);
  End();
}

LRESULT DispatcherWindow::OnIconCallback(WPARAM, LPARAM mouse) {
  if (static_cast<UINT>(mouse) == WM_RBUTTONUP) ShowIconMenu();
  return 1;
}

void DispatcherWindow::ShowIconMenu() {
  HWND window = GetSafeHwnd();
  HMENU bar = LoadMenu(Resources(), kMenuIcon);
  if (bar == nullptr) return;
  if (HMENU popup = GetSubMenu(bar, 0)) {
    SetForegroundWindow(window);
    POINT cursor;
    GetCursorPos(&cursor);
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, window);
    // An empty message once the menu is gone, as notification-icon menus
    // have always been closed.
    PostMessage(window, WM_USER, 0, 0);
  }
  DestroyMenu(bar);  // and the pop-up it holds
}

LRESULT DispatcherWindow::OnRemoveIcon(WPARAM, LPARAM) {
  RemoveIcon();
  return 1;
}

LRESULT DispatcherWindow::OnConnectionOpened(WPARAM, LPARAM) {
  Count(1);
  return 0;
}

LRESULT DispatcherWindow::OnConnectionClosed(WPARAM, LPARAM) {
  Count(-1);
  return 0;
}

void DispatcherWindow::Count(int change) {
  count_ += change;
  SetTip(&icon_, TipFor(count_));
  // Even and odd differ, so the icon changes with every connection.
  icon_.hIcon = LoadIcon(Resources(), count_ % 2 == 0 ? kIconEven : kIconOdd);
  Shell_NotifyIcon(NIM_MODIFY, &icon_);
}

void DispatcherWindow::RemoveIcon() { Shell_NotifyIcon(NIM_DELETE, &icon_); }

void DispatcherWindow::End() {
  RemoveIcon();
  EndHost();
}

}  // namespace ptvdll
