// Top-level windows of the headless desktop.
//
// A window belongs to the thread that created it: its procedure runs there.
// Each top-level window is published in the user's desktop (a folder of the
// user's runtime directory, see GetRuntimeDirectory), so that the user's
// other processes find it by caption and may restore it, bring it to the
// front and post messages to it. Only processes of the same user can reach
// it: the folder is private and every request's sender is checked.
//
// Requests from other processes are carried out by the owning process and
// reach the window's thread as messages: WM_SHOWWINDOW, WM_SIZE (restored,
// minimized) and WM_ACTIVATE (brought to front); the process's presenter is
// told as well.
#ifndef TREVALO_PLATFORM_WINDOW_H_
#define TREVALO_PLATFORM_WINDOW_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/ui_types.h"

namespace platform {

// Creates a hidden top-level window owned by the calling thread and
// publishes it. proc may be empty (DefWindowProc). Sends WM_CREATE. Null
// with the last error set when the desktop cannot be reached.
HWND CreateWindow(std::string_view caption, WindowProc proc);

// Sends WM_DESTROY, then withdraws the window. Only the owning thread may
// destroy it (ERROR_ACCESS_DENIED otherwise).
bool DestroyWindow(HWND window);

// The default handling: WM_CLOSE destroys the window; everything else
// answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The first window of the user's desktop whose caption is exactly caption:
// this process's own windows first, then the other processes' windows,
// newest first. Null with ERROR_FILE_NOT_FOUND when there is none. Windows
// of processes that have ended are never found.
HWND FindWindow(std::string_view caption);

// Changes how the window is shown (SW_*). For a window of this process
// returns whether it was visible before; for one of another process,
// whether the request was delivered.
bool ShowWindow(HWND window, int command);

// Brings the window to the front (it stays minimized or hidden: restore it
// with ShowWindow). Same results as ShowWindow.
bool SetForegroundWindow(HWND window);

bool IsWindow(HWND window);
bool IsWindowVisible(HWND window);  // this process's windows only
bool IsIconic(HWND window);         // minimized; this process's windows only
// The window of this process brought to the front last, or null.
HWND GetForegroundWindow();

std::string GetWindowText(HWND window);
bool SetWindowText(HWND window, std::string_view caption);

// The process that owns the window; 0 for a bad window.
pid_t GetWindowProcessId(HWND window);

}  // namespace platform

#endif  // TREVALO_PLATFORM_WINDOW_H_
