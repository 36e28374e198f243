// Message boxes, pop-up menus and help topics as GTK windows. Run on the
// GTK thread; each answer comes once, through its callback.
#ifndef TREVALO_PLATFORM_GTK_POPUPS_H_
#define TREVALO_PLATFORM_GTK_POPUPS_H_

#include <cstdint>
#include <functional>
#include <string>

#include "platform/presenter.h"

namespace platform::gtk {

// Over its owner when that is a shown dialog. Buttons in the box's order,
// the default one taking Enter; Escape and
// the close box answer Cancel, or OK on a box with only OK (a box with
// neither, Yes/No or Abort/Retry/Ignore, needs a button).
void ShowMessageBoxWindow(const MessageBoxRequest& box, std::function<void(int)> answer);
// A window of the menu's lines (pop-ups as headings over their items,
// indented); a command item answers its command, Escape and the close box 0.
void ShowMenuWindow(const MenuRequest& menu, std::function<void(uint32_t)> answer);
// The topic as a pop-up over control id of the shown dialog (its window
// for -1), else as a small window of its own. Closed by a click outside or
// Escape.
void ShowHelpPopup(HWND dialog, int id, const std::string& text);

}  // namespace platform::gtk

#endif  // TREVALO_PLATFORM_GTK_POPUPS_H_
