// Owns one window for the tests that reach it from another process.
//
// Usage: ui_window_helper <caption>
// Minimizes its window, prints "ready", then one line per message its window
// receives; WM_USER + 1 ends it with the message's wParam as exit code;
// WM_USER + 2 opens a modal dialog "<caption> popup" owned by the window.
#include <cstdio>
#include <string>

#include "platform/last_error.h"
#include "platform/ui.h"

namespace {

constexpr platform::ControlTemplate kPopupControls[] = {platform::DefButton(1, "OK", 5, 5, 50, 14)};

intptr_t PopupProc(platform::HWND, platform::UINT message, platform::WPARAM wparam, platform::LPARAM) {
  if (message == platform::WM_INITDIALOG) std::printf("popup\n");
  if (message == platform::WM_ACTIVATE) std::printf("popup activate %zu\n", static_cast<size_t>(wparam));
  std::fflush(stdout);
  return platform::FALSE;
}

platform::LRESULT Proc(platform::HWND window, platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam) {
  switch (message) {
    case platform::WM_SHOWWINDOW: std::printf("show %zu\n", static_cast<size_t>(wparam)); break;
    case platform::WM_SIZE:
      std::printf("size %zu\n", static_cast<size_t>(wparam));
      break;
    case platform::WM_ACTIVATE:
      std::printf("activate %zu foreground=%d\n", static_cast<size_t>(wparam),
                  platform::GetForegroundWindow() == window ? 1 : 0);
      break;
    case platform::WM_USER: std::printf("user %zu %ld\n", static_cast<size_t>(wparam), static_cast<long>(lparam)); break;
    case platform::WM_USER + 1: platform::PostQuitMessage(static_cast<int>(wparam)); break;
    case platform::WM_USER + 2: {
      std::string caption = platform::GetWindowText(window) + " popup";
      platform::DialogBoxIndirectParam(platform::Dialog(1, caption.c_str(), 100, 40, kPopupControls), window,
                                       PopupProc, 0);
      break;
    }
    default: return platform::DefWindowProc(window, message, wparam, lparam);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_window_helper <caption>\n");
    return 2;
  }
  // Window events are the test's business, not the terminal's.
  platform::SetPresenter(std::make_shared<platform::ScriptedPresenter>());
  platform::HWND window = platform::CreateWindow(argv[1], Proc);
  if (!window) {
    std::fprintf(stderr, "ui_window_helper: cannot create the window: %u\n", platform::GetLastError());
    return 1;
  }
  platform::ShowWindow(window, platform::SW_MINIMIZE);
  std::printf("ready\n");
  std::fflush(stdout);
  platform::MSG msg;
  while (platform::GetMessage(&msg, nullptr) > 0) platform::DispatchMessage(&msg);
  platform::DestroyWindow(window);
  return static_cast<int>(msg.wParam);
}
