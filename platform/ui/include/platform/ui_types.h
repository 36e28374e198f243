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

// The window procedure: called on the window's own thread for every
// message dispatched or sent to it.
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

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
inline constexpr UINT WM_COMMAND    = 0x0111;
inline constexpr UINT WM_USER       = 0x0400;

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

}  // namespace platform

#endif  // TREVALO_PLATFORM_UI_TYPES_H_
