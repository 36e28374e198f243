// The handle and message types shared by the headless window system.
#ifndef TREVALO_PLATFORM_UI_TYPES_H_
#define TREVALO_PLATFORM_UI_TYPES_H_

#include <cstdint>
#include <functional>

namespace platform {

// A window: opaque, compared by value, never dereferenced. A handle stays
// distinct from every other handle of the process, so a destroyed window's
// handle fails (ERROR_INVALID_WINDOW_HANDLE) instead of naming another one.
struct Window;
using HWND = Window*;

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;

// The window procedure: called on the window's own thread for every
// message dispatched or sent to it.
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A dialog procedure: TRUE when it handled the message (a result other than
// TRUE/FALSE goes into the DWLP_MSGRESULT slot).
using DialogProc = std::function<intptr_t(HWND, UINT, WPARAM, LPARAM)>;
using DLGPROC = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};

struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The header every WM_NOTIFY carries (lParam points to it).
struct NMHDR {
  HWND hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  UINT code = 0;
};

// A list view line changed (LVN_ITEMCHANGED); state bits as LVIS_*.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = 0;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;  // LVIF_STATE
  POINT ptAction;
  LPARAM lParam = 0;
};

// What WM_HELP's lParam points to.
struct HELPINFO {
  UINT cbSize = sizeof(HELPINFO);
  int iContextType = 1;  // HELPINFO_WINDOW
  int iCtrlId = 0;
  HWND hItemHandle = nullptr;
  uintptr_t dwContextId = 0;
  POINT MousePos;
};

// A message as a thread's queue hands it out.
struct MSG {
  HWND hwnd = nullptr;  // null for a thread message
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// clang-format off
// Message numbers are the original platform's: programs and peers rely on them.
inline constexpr UINT WM_NULL       = 0x0000;
inline constexpr UINT WM_CREATE     = 0x0001;
inline constexpr UINT WM_DESTROY    = 0x0002;
inline constexpr UINT WM_SIZE       = 0x0005;  // wParam SIZE_RESTORED / SIZE_MINIMIZED
inline constexpr UINT WM_ACTIVATE   = 0x0006;  // wParam WA_ACTIVE when brought to the front
inline constexpr UINT WM_SETTEXT    = 0x000C;
inline constexpr UINT WM_CLOSE      = 0x0010;
inline constexpr UINT WM_QUIT       = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;  // wParam 1 shown, 0 hidden
inline constexpr UINT WM_SETFOCUS   = 0x0007;
inline constexpr UINT WM_KILLFOCUS  = 0x0008;
inline constexpr UINT WM_ENABLE     = 0x000A;
inline constexpr UINT WM_GETTEXT    = 0x000D;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_NOTIFY     = 0x004E;
inline constexpr UINT WM_HELP       = 0x0053;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;  // wParam the window, lParam the screen position
inline constexpr UINT WM_SETICON    = 0x0080;   // wParam ICON_SMALL / ICON_BIG, lParam the icon
inline constexpr UINT WM_KEYDOWN    = 0x0100;
inline constexpr UINT WM_INITDIALOG = 0x0110;   // wParam the focus control, lParam the parameter
inline constexpr UINT WM_COMMAND    = 0x0111;   // wParam MAKEWPARAM(id, code), lParam the control
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_MOUSEMOVE  = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP  = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP  = 0x0205;
inline constexpr UINT WM_POWERBROADCAST = 0x0218;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_USER       = 0x0400;

inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG   = 1;

// Notification codes in WM_COMMAND's high word, WM_NOTIFY's code.
inline constexpr UINT BN_CLICKED     = 0;
inline constexpr UINT BN_DOUBLECLICKED = 5;
inline constexpr UINT EN_SETFOCUS    = 0x0100;
inline constexpr UINT EN_KILLFOCUS   = 0x0200;
inline constexpr UINT EN_CHANGE      = 0x0300;
inline constexpr UINT LBN_SELCHANGE  = 1;
inline constexpr UINT LBN_DBLCLK     = 2;
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVIF_STATE     = 0x0008;
inline constexpr UINT LVIS_SELECTED  = 0x0002;
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;  // 0x1000 unchecked, 0x2000 checked

inline constexpr int HELPINFO_WINDOW = 1;

// Window data slots (GetWindowLongPtr) on a 64-bit system.
inline constexpr int GWLP_USERDATA   = -21;
inline constexpr int GWLP_ID         = -12;
inline constexpr int DWLP_MSGRESULT  = 0;
inline constexpr int DWLP_DLGPROC    = 8;
inline constexpr int DWLP_USER       = 16;

inline constexpr intptr_t TRUE  = 1;
inline constexpr intptr_t FALSE = 0;

inline constexpr WPARAM SIZE_RESTORED  = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
inline constexpr WPARAM WA_ACTIVE      = 1;

inline constexpr int SW_HIDE          = 0;
inline constexpr int SW_SHOWNORMAL    = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW          = 5;
inline constexpr int SW_MINIMIZE      = 6;
inline constexpr int SW_RESTORE       = 9;
// clang-format on

constexpr WPARAM MAKEWPARAM(uint16_t low, uint16_t high) { return WPARAM(low) | (WPARAM(high) << 16); }
constexpr uint16_t LOWORD(uintptr_t v) { return uint16_t(v & 0xFFFF); }
constexpr uint16_t HIWORD(uintptr_t v) { return uint16_t((v >> 16) & 0xFFFF); }
// A screen position packed into an lParam, as mouse messages carry it.
constexpr LPARAM MAKELPARAM(int16_t x, int16_t y) {
  return LPARAM(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16));
}

}  // namespace platform

#endif  // TREVALO_PLATFORM_UI_TYPES_H_
