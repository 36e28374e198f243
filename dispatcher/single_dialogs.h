// The About box (dialog 100) and the exit confirmation (dialog 103): at
// most one of each is open. A second one brings the open one to the front
// and ends at once with 2; the open one is moved so that its lower right
// corner is at the mouse cursor.
#ifndef TREVALO_DISPATCHER_SINGLE_DIALOGS_H_
#define TREVALO_DISPATCHER_SINGLE_DIALOGS_H_

#include "platform/window_classes.h"

namespace ptvdll {

// REQUIRES: made and shown on the dispatcher thread, which alone keeps
// track of the open instances.
class SingleDialog : public platform::CDialog {
 protected:
  SingleDialog(unsigned int template_id, platform::CWnd* owner, SingleDialog** open);

  const platform::MessageMap* GetMessageMap() const override { return &messageMap; }
  intptr_t OnInitDialog() override;
  // The dialog became the open instance.
  virtual void OnRegistered() {}
  void Unregister();

 private:
  platform::LRESULT OnDestroy(platform::WPARAM, platform::LPARAM);

  static const platform::MessageEntry messageEntries[];
  static const platform::MessageMap messageMap;

  SingleDialog** open_;
};

// No owner, modal: OK gives 1.
class AboutDialog final : public SingleDialog {
 public:
  AboutDialog();

 protected:
  void OnRegistered() override;
  void OnOK() override;
};

// Owned by the dispatcher window: "Yes" gives 1, "No" 2.
class ExitDialog final : public SingleDialog {
 public:
  explicit ExitDialog(platform::CWnd* owner);

 protected:
  void OnOK() override;
  void OnCancel() override;
};

}  // namespace ptvdll

#endif  // TREVALO_DISPATCHER_SINGLE_DIALOGS_H_
