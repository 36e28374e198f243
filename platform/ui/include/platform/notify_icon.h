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

// Our own layout of the record (pointer-sized handles on this system):
// cbSize must be sizeof(NOTIFYICONDATA), 104 bytes here (the original
// 32-bit record held 88); the tip is cut to 63 characters and a NUL.
struct NOTIFYICONDATA {
  uint32_t cbSize = sizeof(NOTIFYICONDATA);
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  char szTip[64] = {};
};

// Adds, changes or removes the icon (owner window + id name it); uFlags
// says which of the callback message, icon and tip the record carries
// (an icon added without them has none). The presenter is told of each
// change with the icon's whole state. False for a bad record or action
// (ERROR_INVALID_PARAMETER), an owner that is no window on add
// (ERROR_INVALID_WINDOW_HANDLE), an unknown icon handle
// (ERROR_INVALID_ICON_HANDLE), a second add (ERROR_ALREADY_EXISTS), or an
// icon not shown on modify or delete (ERROR_INVALID_PARAMETER).
bool Shell_NotifyIcon(uint32_t action, const NOTIFYICONDATA* data);

// One mouse message on the icon: posts the icon's callback message to its
// owner with wParam the icon id and lParam the mouse message
// (WM_LBUTTONUP, WM_RBUTTONUP, WM_LBUTTONDBLCLK ...); an icon without a
// callback message takes the click silently. False when no such icon is
// shown; an icon whose owner window is gone is removed then (the presenter
// is told), as the notification area drops such icons when the mouse
// passes over them.
bool ClickNotifyIcon(HWND owner, UINT id, UINT mouse_message);

// What a person does to an icon, as the mouse messages it makes.
enum class IconClick : uint32_t {
  kLeft = 1,    // WM_LBUTTONDOWN, WM_LBUTTONUP
  kRight = 2,   // WM_RBUTTONDOWN, WM_RBUTTONUP
  kDouble = 3,  // WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP
};
// Presenters call this: every message of the click, in order.
bool ClickNotifyIcon(HWND owner, UINT id, IconClick click);

}  // namespace platform

#endif  // TREVALO_PLATFORM_NOTIFY_ICON_H_
