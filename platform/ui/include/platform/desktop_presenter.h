// The desktop presenter: every dialog, message box, property sheet and
// pop-up menu as a real window (GTK 4), help topics as pop-ups, and
// notification-area icons as StatusNotifierItems on the session bus.
//
// It lives in its own library, platform_gtk.so, loaded at run time, so
// that no program links GTK and the command-line tools run on a server
// without it. A program that installs no presenter gets it when a desktop
// session is there (WAYLAND_DISPLAY or DISPLAY) and the user did not ask
// for the terminal: TREVALO_PRESENTER=terminal|desktop|auto in the
// environment, else the first word of the setting file
// ${XDG_CONFIG_HOME:-~/.config}/trevalo/presenter, else auto.
#ifndef TREVALO_PLATFORM_DESKTOP_PRESENTER_H_
#define TREVALO_PLATFORM_DESKTOP_PRESENTER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/presenter.h"

namespace platform {

inline constexpr const char* kPresenterVariable = "TREVALO_PRESENTER";
inline constexpr const char* kDesktopPresenterLibrary = "platform_gtk";

enum class PresenterChoice { kTerminal, kDesktop };

// What the user asked for (the variable's value, else the setting's first
// word; empty, "auto" or anything unknown: auto) against whether a
// desktop session is there. A wish for the desktop without a session is
// the terminal.
PresenterChoice ChoosePresenter(std::string_view variable, std::string_view setting, bool desktop_session);

// The presenter a program gets when it installs none, as above. When the
// desktop presenter cannot start (no library, no display) it says so once
// on standard error if the user asked for it, and gives the terminal one.
std::shared_ptr<Presenter> DefaultPresenter();

// Loads the library and starts its presenter; null with *error when the
// library is missing or the display cannot be opened.
std::shared_ptr<Presenter> LoadDesktopPresenter(std::string* error);

// A window of the desktop presenter as its widgets show it now, for tests
// and screenshots. Positions are pixels from the top left of the window's
// surface, where a pointer would click; width and height are those of its
// content (the dialog's client area).
struct ShownControl {
  int id = -1;             // the control id; sheet tabs -1
  std::string kind;        // "label", "edit", "button", "check", "radio", "group", "list", "checklist",
                           // "icon", "tab", "page", "menuitem", "text"
  std::string text;        // UTF-8
  bool enabled = true;
  bool checked = false;
  bool is_default = false;
  int x = 0, y = 0, cx = 0, cy = 0;
};
struct ShownWindow {
  std::string title;  // UTF-8
  int width = 0, height = 0;
  std::vector<ShownControl> controls;
};

// The newest shown window with that title (UTF-8); false when there is none or
// the desktop presenter was never loaded.
bool ReadDesktopWindow(std::string_view title, ShownWindow* out);
// Saves a picture of that window, as drawn, to a PNG file.
bool SaveDesktopWindowPng(std::string_view title, const std::string& path, std::string* error);

}  // namespace platform

#endif  // TREVALO_PLATFORM_DESKTOP_PRESENTER_H_
