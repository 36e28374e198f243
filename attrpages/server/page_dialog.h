// The page's dialog procedure and page callback, shared by both servers.
#ifndef TREVALO_ATTRPAGES_SERVER_PAGE_DIALOG_H_
#define TREVALO_ATTRPAGES_SERVER_PAGE_DIALOG_H_

#include "platform/property_sheet.h"
#include "platform/ui_types.h"

namespace attrpages {

// WM_INITDIALOG binds the page's object and loads the fields; PSN_APPLY
// binds it again and applies them, answering PSNRET_NOERROR whatever came
// of it; any WM_COMMAND (typing, focus) marks the sheet changed.
intptr_t PageDialogProc(platform::HWND page, platform::UINT message, platform::WPARAM wparam,
                        platform::LPARAM lparam);

// PSPCB_RELEASE gives back the page's reference on its PageExtension.
// Returns 1 always: the page may be created.
platform::UINT PageCallback(platform::HWND window, platform::UINT message, platform::PROPSHEETPAGE* page);

}  // namespace attrpages

#endif  // TREVALO_ATTRPAGES_SERVER_PAGE_DIALOG_H_
