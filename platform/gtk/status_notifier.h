// Notification-area icons as StatusNotifierItems on the session bus.
//
// Each icon is an object /StatusNotifierItem under a bus name of its own
// (org.kde.StatusNotifierItem-<pid>-<n>) with its title, tooltip, icon
// pixels and status; Activate is a left click on it, SecondaryActivate a
// double click and ContextMenu a right click, each reaching the icon's
// owner window as its callback message (the owner shows its pop-up menu,
// which the presenter puts at the cursor). The item registers with the
// org.kde.StatusNotifierWatcher when one is there; without one, or
// without a session bus, the icon's changes are logged once on standard
// error and the program goes on.
#ifndef TREVALO_PLATFORM_GTK_STATUS_NOTIFIER_H_
#define TREVALO_PLATFORM_GTK_STATUS_NOTIFIER_H_

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/presenter.h"

namespace platform::gtk {

class StatusNotifiers {
 public:
  StatusNotifiers();
  ~StatusNotifiers();
  // From any thread; the bus work happens on the GTK thread.
  void Change(const NotifyIconEvent& event);

  struct Item;

 private:
  std::shared_ptr<std::map<std::pair<HWND, uint32_t>, std::shared_ptr<Item>>> items_;
};

}  // namespace platform::gtk

#endif  // TREVALO_PLATFORM_GTK_STATUS_NOTIFIER_H_
