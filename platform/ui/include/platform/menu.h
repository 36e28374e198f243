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

// Errors: the original platform's numbers.
inline constexpr uint32_t ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr uint32_t ERROR_INVALID_ICON_HANDLE = 1402;
inline constexpr uint32_t ERROR_MENU_ITEM_NOT_FOUND = 1456;
// clang-format on

// A menu made from the template (a menu bar whose items open pop-ups, or
// the items themselves). Null with ERROR_RESOURCE_NAME_NOT_FOUND, or
// ERROR_INVALID_DATA for a template whose depths do not make a tree.
// Every call fails with ERROR_INVALID_MENU_HANDLE for a menu that is gone.
HMENU LoadMenu(const ResourceSource& resources, ResourceRef menu);
HMENU LoadMenuIndirect(const MenuTemplate& menu);
HMENU CreatePopupMenu();
// With MF_POPUP, command_or_popup is a menu that no other menu holds yet;
// this menu holds it from then on.
bool AppendMenu(HMENU menu, UINT flags, uintptr_t command_or_popup, const char* text);
// The pop-up that item pos opens; owned by menu (not to be destroyed).
HMENU GetSubMenu(HMENU menu, int pos);
int GetMenuItemCount(HMENU menu);  // -1 for a bad menu
UINT GetMenuItemID(HMENU menu, int pos);  // (UINT)-1 for pop-ups and bad positions
// By command (MF_BYCOMMAND, found in the pop-ups too) or position.
// The previous state (MF_CHECKED or MF_UNCHECKED), (UINT)-1 when no item.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous MF_GRAYED / MF_DISABLED bits, (UINT)-1 when no item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Makes one of the menu's own items its only default; (UINT)-1 for none.
// False with ERROR_MENU_ITEM_NOT_FOUND.
bool SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
// Destroys the menu and the pop-ups it holds. A pop-up destroyed on its
// own leaves its item in the holder, opening nothing.
bool DestroyMenu(HMENU menu);

// Shows the pop-up at (x, y) on behalf of owner (a window: else 0 with
// ERROR_INVALID_WINDOW_HANDLE, nothing shown). The choice counts only
// when the menu offers it (an enabled command item): anything else is no
// choice. With TPM_RETURNCMD returns the chosen command (0 for none);
// otherwise posts WM_COMMAND with the command to owner (when one was
// chosen) and returns nonzero when one was.
intptr_t TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);

// Icons: the image a resource holds, PNG or SVG (else null with
// ERROR_INVALID_DATA). One handle per image, shared, never destroyed.
HICON LoadIcon(const ResourceSource& resources, ResourceRef icon);
HICON LoadIconIndirect(const IconResource& icon);
const IconResource* IconImage(HICON icon);  // null: ERROR_INVALID_ICON_HANDLE

}  // namespace platform

#endif  // TREVALO_PLATFORM_MENU_H_
