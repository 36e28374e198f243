// The dispatcher window (dialog 101): hidden, it owns the notification
// icon and the connection count, and answers the icon's menu, the host's
// connection messages and the system's events.
#ifndef TREVALO_DISPATCHER_DISPATCHER_WINDOW_H_
#define TREVALO_DISPATCHER_DISPATCHER_WINDOW_H_

#include "platform/notify_icon.h"
#include "platform/window_classes.h"

namespace ptvdll {

// Lives on the dispatcher thread, which alone touches the count and the
// icon record.
class DispatcherWindow final : public platform::CDialog {
 public:
  DispatcherWindow();

 protected:
  const platform::MessageMap* GetMessageMap() const override { return &messageMap; }
  intptr_t OnInitDialog() override;
  bool OnDialogMessage(platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam,
                       intptr_t* result) override;

 private:
  platform::LRESULT OnClose(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnGoing(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnEndSession(platform::WPARAM ending, platform::LPARAM);
  platform::LRESULT OnPowerBroadcast(platform::WPARAM event, platform::LPARAM);
  platform::LRESULT OnDeviceChange(platform::WPARAM event, platform::LPARAM data);
  platform::LRESULT OnIconCallback(platform::WPARAM, platform::LPARAM mouse);
  platform::LRESULT OnRemoveIcon(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnConnectionOpened(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnConnectionClosed(platform::WPARAM, platform::LPARAM);

  // Command 1 or 1011: 1 when the person kept the dispatcher.
  platform::LRESULT ConfirmExit();
  void ShowIconMenu();
  void Count(int change);
  void RemoveIcon();
  [[noreturn]] void End();

  static const platform::MessageEntry messageEntries[];
  static const platform::MessageMap messageMap;

  int count_ = 0;
  platform::NOTIFYICONDATA icon_;
};

}  // namespace ptvdll

#endif  // TREVALO_DISPATCHER_DISPATCHER_WINDOW_H_
