// Control-level help for dialogs and property pages, from the toolkit's
// help file.
#include "trvcmn/context_help.h"

#include "platform/help.h"
#include "trvcmn_app.h"

namespace {

// Both bases route the two requests the same way.
platform::LRESULT ShowControlHelp(platform::LPARAM lparam, uintptr_t map) {
  // The help request carries a HELPINFO pointer in lparam; when it is null, nothing is shown.
  const auto* info = reinterpret_cast<const platform::HELPINFO*>(lparam);
  if (info == nullptr) return 0;
  // Shows the help for the control that was asked about, looked up through the class's id map.
  platform::WinHelp(info->hItemHandle, trvcmn::App().help_file_path().c_str(), platform::HELP_WM_HELP, map);
  return 0;
}

platform::LRESULT ShowHelpMenu(platform::WPARAM wparam, uintptr_t map) {
  // Here wparam is the window that was right-clicked, given the context-menu form of help.
  platform::WinHelp(reinterpret_cast<platform::HWND>(wparam), trvcmn::App().help_file_path().c_str(),
                    platform::HELP_CONTEXTMENU, map);
  return 0;
}

}  // namespace

// The constructors only forward to the base with the template and parent.
CContextHelpDialog::CContextHelpDialog(unsigned int template_id, platform::CWnd* parent)
    : CDialog(template_id, parent) {}

CContextHelpDialog::CContextHelpDialog(const char* template_name, platform::CWnd* parent)
    : CDialog(template_name, parent) {}

CContextHelpDialog::CContextHelpDialog() = default;

CContextHelpDialog::~CContextHelpDialog() = default;

platform::LRESULT CContextHelpDialog::OnHelp(platform::WPARAM, platform::LPARAM lparam) {
  return ShowControlHelp(lparam, GetHelpIdMap());
}

platform::LRESULT CContextHelpDialog::OnHelpContextMenu(platform::WPARAM wparam, platform::LPARAM) {
  return ShowHelpMenu(wparam, GetHelpIdMap());
}

intptr_t CContextHelpDialog::OnInitDialog() {
  // Returns TRUE whatever the base call answered.
  CDialog::OnInitDialog();
  return platform::TRUE;
}

// WM_HELP goes to OnHelp and WM_CONTEXTMENU goes to OnHelpContextMenu.
const platform::MessageEntry CContextHelpDialog::messageEntries[] = {
    platform::OnMessage<&CContextHelpDialog::OnHelp>(platform::WM_HELP),
    platform::OnMessage<&CContextHelpDialog::OnHelpContextMenu>(platform::WM_CONTEXTMENU),
};
// Chained to CDialog's map, so any other message goes to the base.
const platform::MessageMap CContextHelpDialog::messageMap =
    platform::MakeMessageMap(&CDialog::messageMap, messageEntries);

// The property page does the same as the dialog, over CPropertyPage.
CCSPropertyPage::CCSPropertyPage(unsigned int template_id, unsigned int caption_id)
    : CPropertyPage(template_id, caption_id) {}

CCSPropertyPage::CCSPropertyPage(const char* template_name, unsigned int caption_id)
    : CPropertyPage(template_name, caption_id) {}

CCSPropertyPage::~CCSPropertyPage() = default;

platform::LRESULT CCSPropertyPage::OnHelp(platform::WPARAM, platform::LPARAM lparam) {
  return ShowControlHelp(lparam, GetHelpIdMap());
}

platform::LRESULT CCSPropertyPage::OnHelpContextMenu(platform::WPARAM wparam, platform::LPARAM) {
  return ShowHelpMenu(wparam, GetHelpIdMap());
}

const platform::MessageEntry CCSPropertyPage::messageEntries[] = {
    platform::OnMessage<&CCSPropertyPage::OnHelp>(platform::WM_HELP),
    platform::OnMessage<&CCSPropertyPage::OnHelpContextMenu>(platform::WM_CONTEXTMENU),
};
// Chained to CPropertyPage's map for all other messages.
const platform::MessageMap CCSPropertyPage::messageMap =
    platform::MakeMessageMap(&CPropertyPage::messageMap, messageEntries);
