// Notification-area icons of this process, and clicks on them.
#include "platform/notify_icon.h"

#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "platform/window.h"

namespace platform {
namespace {

// Shell_NotifyIcon compares cbSize against this size, so the record's layout must stay the size
// programs fill in.
static_assert(sizeof(NOTIFYICONDATA) == 104, "the record's size is a fact programs set in cbSize");

// One entry per owner and id pair; that pair is how every action and click finds the icon.
struct ShownIcon {
  HWND owner = nullptr;
  UINT id = 0;
  UINT callback = 0;  // 0: none
  HICON icon = nullptr;
  std::string tip;
};

// Held while an icon changes and the presenter is told, so that the
// presenter sees one icon's changes in the order they were made.
// Recursive: a presenter may click an icon while it is being told.
std::recursive_mutex& IconsMutex() {
  static auto* mu = new std::recursive_mutex;
  return *mu;
}

// REQUIRES: IconsMutex held.
std::vector<ShownIcon>& Shown() {
  static auto* shown = new std::vector<ShownIcon>;
  return *shown;
}

// A linear search. No pair can appear twice, because NIM_ADD refuses a pair that is already shown.
std::vector<ShownIcon>::iterator FindLocked(HWND owner, UINT id) {
  auto& shown = Shown();
  for (auto it = shown.begin(); it != shown.end(); ++it) {
    if (it->owner == owner && it->id == id) return it;
  }
  return shown.end();
}

// A null icon handle is passed on to the presenter as no image.
void TellLocked(NotifyIconEvent::Action action, const ShownIcon& icon) {
  GetPresenter()->NotifyIconChanged(
      NotifyIconEvent{action, icon.owner, icon.id, icon.tip, icon.icon ? IconImage(icon.icon) : nullptr});
}

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

// Takes what the record's flags say it carries.
bool ApplyRecord(const NOTIFYICONDATA& data, ShownIcon* icon) {
  // Checked before any field is taken, so a bad icon handle leaves the icon untouched. A null
  // handle is allowed and clears the image.
  if ((data.uFlags & NIF_ICON) && data.hIcon != nullptr && IconImage(data.hIcon) == nullptr) {
    return Fail(ERROR_INVALID_ICON_HANDLE);
  }
  if (data.uFlags & NIF_MESSAGE) icon->callback = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon->icon = data.hIcon;
  // Bounded by the array's size less one, so a tip with no terminator stops short of the array's
  // end.
  if (data.uFlags & NIF_TIP) icon->tip.assign(data.szTip, strnlen(data.szTip, sizeof data.szTip - 1));
  return true;
}

}  // namespace

bool Shell_NotifyIcon(uint32_t action, const NOTIFYICONDATA* data) {
  // cbSize must match exactly; a record of any other size is refused.
  if (data == nullptr || data->cbSize != sizeof(NOTIFYICONDATA) || action > NIM_DELETE) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::lock_guard lock(IconsMutex());
  auto found = FindLocked(data->hWnd, data->uID);
  if (action == NIM_ADD) {
    if (!IsWindow(data->hWnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (found != Shown().end()) return Fail(ERROR_ALREADY_EXISTS);
    ShownIcon icon;
    icon.owner = data->hWnd;
    icon.id = data->uID;
    if (!ApplyRecord(*data, &icon)) return false;
    Shown().push_back(icon);
    TellLocked(NotifyIconEvent::Action::kAdded, icon);
    return true;
  }
  // Modify and delete both need an icon already shown for this owner and id.
  if (found == Shown().end()) return Fail(ERROR_INVALID_PARAMETER);
  if (action == NIM_MODIFY) {
    ShownIcon changed = *found;
    if (!ApplyRecord(*data, &changed)) return false;
    *found = changed;
    TellLocked(NotifyIconEvent::Action::kModified, changed);
    return true;
  }
  // Any accepted action other than add and modify deletes the icon.
  ShownIcon gone = *found;
  Shown().erase(found);
  TellLocked(NotifyIconEvent::Action::kDeleted, gone);
  return true;
}

bool ClickNotifyIcon(HWND owner, UINT id, UINT mouse_message) {
  std::lock_guard lock(IconsMutex());
  auto found = FindLocked(owner, id);
  if (found == Shown().end()) return Fail(ERROR_INVALID_PARAMETER);
  // An owner window that has gone takes its icon with it: the icon is removed and the presenter
  // told, and then the click fails.
  if (!IsWindow(owner)) {
    ShownIcon gone = *found;
    Shown().erase(found);
    TellLocked(NotifyIconEvent::Action::kDeleted, gone);
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  }
  // With no callback message set, the click is accepted and nothing is posted.
  if (found->callback == 0) return true;
  // wParam carries the icon id and lParam the mouse message.
  return PostMessage(owner, found->callback, id, static_cast<LPARAM>(mouse_message));
}

bool ClickNotifyIcon(HWND owner, UINT id, IconClick click) {
  static constexpr UINT kLeft[] = {WM_LBUTTONDOWN, WM_LBUTTONUP};
  static constexpr UINT kRight[] = {WM_RBUTTONDOWN, WM_RBUTTONUP};
  static constexpr UINT kDouble[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
  std::span<const UINT> messages = click == IconClick::kRight ? std::span<const UINT>(kRight)
                                   : click == IconClick::kDouble ? std::span<const UINT>(kDouble)
                                                                  : std::span<const UINT>(kLeft);
  // Stops at the first message that fails. A double click whose owner is gone removes the icon on
  // the first press and posts nothing.
  for (UINT message : messages) {
    if (!ClickNotifyIcon(owner, id, message)) return false;
  }
  return true;
}

}  // namespace platform
