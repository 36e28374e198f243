// Pop-up menus from menu templates, and icons from icon resources.
//
// TrackPopupMenu hands the menu to the process's presenter, which returns
// the command a person chose, or nothing.
#ifndef TREVALO_PLATFORM_MENU_H_
#define TREVALO_PLATFORM_MENU_H_

#include <cstdint>

#include "platform/resource_templates.h"
#include "platform/resources.h"
#include "platform/ui_types.h"

namespace platform {

struct MenuObject;
using HMENU = MenuObject*;
struct IconObject;
using HICON = const IconObject*;

// clang-format off
inline constexpr UINT TPM_LEFTALIGN   = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY    = 0x0080;
inline constexpr UINT TPM_RETURNCMD   = 0x0100;

inline constexpr UINT MF_BYCOMMAND  = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_UNCHECKED  = 0x0000;
inline constexpr UINT MF_ENABLED    = 0x0000;
// clang-format on

// A menu made from the template (a menu bar whose items open pop-ups, or
// the items themselves). Null with ERROR_RESOURCE_NAME_NOT_FOUND.
HMENU LoadMenu(const ResourceSource& resources, ResourceRef menu);
HMENU LoadMenuIndirect(const MenuTemplate& menu);
HMENU CreatePopupMenu();
bool AppendMenu(HMENU menu, UINT flags, uintptr_t command_or_popup, const char* text);
// The pop-up that item pos opens; owned by menu (not to be destroyed).
HMENU GetSubMenu(HMENU menu, int pos);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int pos);  // (UINT)-1 for pop-ups and bad positions
// The previous state (MF_CHECKED or MF_UNCHECKED), (UINT)-1 when no item.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
bool SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
// Destroys the menu and the pop-ups it holds.
bool DestroyMenu(HMENU menu);

// Shows the pop-up at (x, y) on behalf of owner. With TPM_RETURNCMD
// returns the chosen command (0 for none); otherwise posts WM_COMMAND
// with the command to owner (when one was chosen) and returns nonzero
// when one was.
intptr_t TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);

// Icons: the image a resource holds. Icons from resources are shared and
// never need destroying.
HICON LoadIcon(const ResourceSource& resources, ResourceRef icon);
HICON LoadIconIndirect(const IconResource& icon);
const IconResource* IconImage(HICON icon);

}  // namespace platform

#endif  // TREVALO_PLATFORM_MENU_H_
