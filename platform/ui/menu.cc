// Pop-up menus: menus built from templates or item by item, and tracking
// one through the presenter.
//
// Every menu of the process is in one table, so that a destroyed or made-up
// handle fails (ERROR_INVALID_MENU_HANDLE) instead of being followed. A
// pop-up belongs to the menu whose item opens it and goes with it.
#include "platform/menu.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "platform/window.h"

namespace platform {

struct MenuObject {
  struct Item {
    UINT flags = 0;  // MF_* and MFS_DEFAULT
    UINT command = 0;
    std::string text;
    HMENU popup = nullptr;  // owned; null once destroyed on its own
  };
  std::vector<Item> items;
  HMENU parent = nullptr;
};

namespace {

using Item = MenuObject::Item;

constexpr UINT kDisabledFlags = MF_GRAYED | MF_DISABLED;

std::mutex& MenusMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

// REQUIRES: MenusMutex held (for both).
std::set<HMENU>& Menus() {
  static auto* menus = new std::set<HMENU>;
  return *menus;
}

bool LiveLocked(HMENU menu) {
  if (menu != nullptr && Menus().count(menu) != 0) return true;
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  return false;
}

HMENU NewMenuLocked() {
  HMENU menu = new MenuObject;
  Menus().insert(menu);
  return menu;
}

void DestroyLocked(HMENU menu) {
  for (Item& item : menu->items) {
    if (item.popup != nullptr) DestroyLocked(item.popup);
  }
  if (menu->parent != nullptr) {
    for (Item& item : menu->parent->items) {
      if (item.popup == menu) item.popup = nullptr;
    }
  }
  Menus().erase(menu);
  delete menu;
}

// The item a position or a command names; commands are looked for in the
// pop-ups too, as the original platform does.
Item* FindLocked(HMENU menu, UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (Item& it : menu->items) {
    if (it.popup != nullptr) {
      if (Item* found = FindLocked(it.popup, item, flags)) return found;
    } else if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.command == item) {
      return &it;
    }
  }
  return nullptr;
}

// A template lists its items depth-first: an item may sit one level below
// the pop-up just before it, or at that pop-up's level or above.
HMENU BuildLocked(const MenuTemplate& menu) {
  HMENU root = NewMenuLocked();
  std::vector<HMENU> open = {root};  // open[d]: the menu that takes depth d
  for (size_t i = 0; i < menu.item_count; ++i) {
    const MenuItemTemplate& t = menu.items[i];
    if (t.depth >= open.size()) {
      DestroyLocked(root);
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    open.resize(t.depth + 1);
    HMENU holder = open.back();
    Item item{t.flags, t.command, t.text != nullptr ? t.text : "", nullptr};
    if (t.flags & MF_POPUP) {
      item.command = 0;
      item.popup = NewMenuLocked();
      item.popup->parent = holder;
      open.push_back(item.popup);
    }
    holder->items.push_back(std::move(item));
  }
  return root;
}

void FlattenLocked(HMENU menu, int depth, std::vector<MenuLine>* lines) {
  for (const Item& item : menu->items) {
    lines->push_back(MenuLine{depth, item.text, item.command, item.flags});
    if (item.popup != nullptr) FlattenLocked(item.popup, depth + 1, lines);
  }
}

// Whether a person could have chosen command in menu: an item that is
// there, enabled, and neither a separator nor a pop-up.
bool OfferedLocked(HMENU menu, UINT command) {
  const Item* item = command != 0 ? FindLocked(menu, command, MF_BYCOMMAND) : nullptr;
  return item != nullptr && !(item->flags & kDisabledFlags);
}

}  // namespace

HMENU LoadMenu(const ResourceSource& resources, ResourceRef menu) {
  const MenuTemplate* found = resources.FindMenu(menu);
  return found != nullptr ? LoadMenuIndirect(*found) : nullptr;
}

HMENU LoadMenuIndirect(const MenuTemplate& menu) {
  if (menu.items == nullptr && menu.item_count != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::lock_guard lock(MenusMutex());
  return BuildLocked(menu);
}

HMENU CreatePopupMenu() {
  std::lock_guard lock(MenusMutex());
  return NewMenuLocked();
}

bool AppendMenu(HMENU menu, UINT flags, uintptr_t command_or_popup, const char* text) {
  std::lock_guard lock(MenusMutex());
  if (!LiveLocked(menu)) return false;
  Item item{flags, static_cast<UINT>(command_or_popup), text != nullptr ? text : "", nullptr};
  if (flags & MF_POPUP) {
    auto popup = reinterpret_cast<HMENU>(command_or_popup);
    if (!LiveLocked(popup)) return false;
    // A pop-up has one holder, and a menu cannot hold itself.
    for (HMENU up = menu; up != nullptr; up = up->parent) {
      if (up == popup) popup = nullptr;
    }
    if (popup == nullptr || popup->parent != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    popup->parent = menu;
    item.popup = popup;
    item.command = 0;
  }
  menu->items.push_back(std::move(item));
  return true;
}

HMENU GetSubMenu(HMENU menu, int pos) {
  std::lock_guard lock(MenusMutex());
  if (!LiveLocked(menu) || pos < 0 || static_cast<size_t>(pos) >= menu->items.size()) return nullptr;
  return menu->items[pos].popup;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(MenusMutex());
  return LiveLocked(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
  std::lock_guard lock(MenusMutex());
  if (!LiveLocked(menu) || pos < 0 || static_cast<size_t>(pos) >= menu->items.size()) return UINT(-1);
  const Item& item = menu->items[pos];
  return (item.flags & MF_POPUP) ? UINT(-1) : item.command;
}

namespace {

// Sets the item's state bits under mask from flags; the previous bits, or
// (UINT)-1 when there is no such item.
UINT SetItemState(HMENU menu, UINT item, UINT flags, UINT mask) {
  std::lock_guard lock(MenusMutex());
  if (!LiveLocked(menu)) return UINT(-1);
  Item* found = FindLocked(menu, item, flags);
  if (found == nullptr) return UINT(-1);
  UINT previous = found->flags & mask;
  found->flags = (found->flags & ~mask) | (flags & mask);
  return previous;
}

}  // namespace

UINT CheckMenuItem(HMENU menu, UINT item, UINT flags) { return SetItemState(menu, item, flags, MF_CHECKED); }

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) { return SetItemState(menu, item, flags, kDisabledFlags); }

bool SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
  std::lock_guard lock(MenusMutex());
  if (!LiveLocked(menu)) return false;
  Item* chosen = nullptr;
  if (item != UINT(-1)) {
    // The default is the menu's own: only its direct items qualify.
    for (size_t i = 0; i < menu->items.size() && chosen == nullptr; ++i) {
      Item& it = menu->items[i];
      if (by_position ? i == item : !(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.command == item) chosen = &it;
    }
    if (chosen == nullptr) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return false;
    }
  }
  for (Item& it : menu->items) it.flags &= ~MFS_DEFAULT;
  if (chosen != nullptr) chosen->flags |= MFS_DEFAULT;
  return true;
}

bool DestroyMenu(HMENU menu) {
  std::lock_guard lock(MenusMutex());
  if (!LiveLocked(menu)) return false;
  DestroyLocked(menu);
  return true;
}

intptr_t TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
  MenuRequest request{owner, x, y, {}};
  {
    std::lock_guard lock(MenusMutex());
    if (!LiveLocked(menu)) return 0;
    FlattenLocked(menu, 0, &request.lines);
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  UINT choice = GetPresenter()->TrackMenu(request);
  {
    // The menu may have changed or gone while it showed; a command it does
    // not offer (now) is no choice.
    std::lock_guard lock(MenusMutex());
    if (Menus().count(menu) == 0 || !OfferedLocked(menu, choice)) choice = 0;
  }
  if (flags & TPM_RETURNCMD) return choice;
  if (choice == 0) return 0;
  return PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(choice), 0), 0) ? 1 : 0;
}

}  // namespace platform
