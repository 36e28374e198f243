// Dialog and property-page bases with control-level help from the
// toolkit's help file (GetHelpFilePath).
//
// F1 on a control (WM_HELP) shows the control's topic as a pop-up; a right
// click (WM_CONTEXTMENU) shows the help engine's one-item menu that leads to
// the same topic. A derived class supplies its help map: pairs of control
// id and topic number, ended by a pair of zeros:
//
//   class DebugDialog : public CContextHelpDialog {
//    public:
//     DebugDialog() : CContextHelpDialog(142, nullptr) {}
//     uintptr_t GetHelpIdMap() override { return reinterpret_cast<uintptr_t>(kMap); }
//    private:
//     static constexpr uint32_t kMap[] = {1083, 14201, 0, 0};
//   };
//
// The host program's own help file is never used: the requests are taken
// here and not passed on to an owner or sheet. The path is read at each
// request; a missing file or topic is reported by the help engine.
#ifndef TREVALO_TRVCMN_CONTEXT_HELP_H_
#define TREVALO_TRVCMN_CONTEXT_HELP_H_

#include <cstdint>

#include "platform/window_classes.h"
#include "trvcmn/export.h"

class TRVCMN_EXPORT CContextHelpDialog : public platform::CDialog {
 public:
  CContextHelpDialog(unsigned int template_id, platform::CWnd* parent);
  CContextHelpDialog(const char* template_name, platform::CWnd* parent);
  CContextHelpDialog();
  ~CContextHelpDialog() override;

  // The address of the derived class's help map.
  virtual uintptr_t GetHelpIdMap() = 0;

 protected:
  // lparam: the request's HELPINFO. Answers 0.
  platform::LRESULT OnHelp(platform::WPARAM wparam, platform::LPARAM lparam);
  // wparam: the window right-clicked. Answers 0.
  platform::LRESULT OnHelpContextMenu(platform::WPARAM wparam, platform::LPARAM lparam);
  // The dialog class's own initialisation; TRUE whatever it answered, so
  // that the dialog manager sets the first focus.
  intptr_t OnInitDialog() override;

  const platform::MessageMap* GetMessageMap() const override { return &messageMap; }
  static const platform::MessageEntry messageEntries[];
  static const platform::MessageMap messageMap;
};

class TRVCMN_EXPORT CCSPropertyPage : public platform::CPropertyPage {
 public:
  // caption_id: the string resource of the tab's caption.
  CCSPropertyPage(unsigned int template_id, unsigned int caption_id);
  CCSPropertyPage(const char* template_name, unsigned int caption_id);
  ~CCSPropertyPage() override;

  // The address of the derived class's help map.
  virtual uintptr_t GetHelpIdMap() = 0;

 protected:
  platform::LRESULT OnHelp(platform::WPARAM wparam, platform::LPARAM lparam);
  platform::LRESULT OnHelpContextMenu(platform::WPARAM wparam, platform::LPARAM lparam);

  const platform::MessageMap* GetMessageMap() const override { return &messageMap; }
  static const platform::MessageEntry messageEntries[];
  static const platform::MessageMap messageMap;
};

#endif  // TREVALO_TRVCMN_CONTEXT_HELP_H_
