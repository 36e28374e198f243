// Notification-area icons: an owner window, an id, an icon, a tip, and a
// callback message through which clicks reach the owner.
#ifndef TREVALO_PLATFORM_NOTIFY_ICON_H_
#define TREVALO_PLATFORM_NOTIFY_ICON_H_

#include <cstdint>

#include "platform/menu.h"
#include "platform/ui_types.h"

namespace platform {

// clang-format off
inline constexpr uint32_t NIM_ADD    = 0;
inline constexpr uint32_t NIM_MODIFY = 1;
inline constexpr uint32_t NIM_DELETE = 2;

inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON    = 0x2;
inline constexpr UINT NIF_TIP     = 0x4;
// clang-format on

// Our own layout of the record (pointer-sized handles on this system);
// the tip is cut to 63 characters and a NUL.
struct NOTIFYICONDATA {
  uint32_t cbSize = sizeof(NOTIFYICONDATA);
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  char szTip[64] = {};
};

// Adds, changes or removes the icon (owner window + id name it). False
// for an unknown icon (modify, delete), a second add, or a bad record.
bool Shell_NotifyIcon(uint32_t action, const NOTIFYICONDATA* data);

// A person's click on the icon: posts the icon's callback message to its
// owner with wParam the icon id and lParam the mouse message
// (WM_LBUTTONUP, WM_RBUTTONUP, WM_LBUTTONDBLCLK ...). False when no such
// icon is shown. Presenters call this.
bool ClickNotifyIcon(HWND owner, UINT id, UINT mouse_message);

}  // namespace platform

#endif  // TREVALO_PLATFORM_NOTIFY_ICON_H_
