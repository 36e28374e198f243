// What the property sheet's files share: a page as CreatePropertySheetPage
// makes it, and a sheet that is showing.
#ifndef TREVALO_PLATFORM_UI_SHEET_INTERNAL_H_
#define TREVALO_PLATFORM_UI_SHEET_INTERNAL_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dialog_driver.h"
#include "platform/property_sheet.h"
#include "platform/resource_templates.h"

namespace platform {

struct PropertySheetPage {
  // The caller's record, dwSize bytes of it (a larger record keeps the
  // caller's own fields after ours); what the callback and WM_INITDIALOG get.
  std::vector<uint64_t> storage;
  PROPSHEETPAGE* record() { return reinterpret_cast<PROPSHEETPAGE*>(storage.data()); }

  DialogTemplate dialog;  // the page's template, made a child's
  std::string title;      // the tab caption
  bool taken = false;     // a sheet owns it
  HWND window = nullptr;  // once the sheet created it
  bool changed = false;   // PSM_CHANGED since the last apply
};

namespace sheet_internal {

// True for a page CreatePropertySheetPage made that is not yet destroyed
// and no sheet has taken; takes it for a sheet.
bool TakePage(HPROPSHEETPAGE page);
// The page callback, when the page asked for one; 1 otherwise.
UINT PageCallback(HPROPSHEETPAGE page, UINT message);
// Destroys the page's window if it has one, then the page: PSPCB_RELEASE,
// the reference-parent counter down.
void ReleasePage(HPROPSHEETPAGE page);

// A sheet while its window exists. Changed on the sheet's thread only;
// mu guards what a driver reads from other threads (the pages, which one
// shows).
struct Sheet {
  HWND window = nullptr;
  uint32_t flags = 0;
  // The sheet's own template: caption, size, OK, Cancel and Apply.
  std::string caption;
  std::vector<ControlTemplate> buttons;
  DialogTemplate dialog{};

  mutable std::mutex mu;
  std::vector<HPROPSHEETPAGE> pages;  // tab order
  int active = -1;

  bool applied = false;  // a page applied
};

// The sheet with that window; null for another window.
std::shared_ptr<Sheet> FindSheet(HWND window);
// What a person acting on the sheet uses: OK, Cancel and Apply go to the
// sheet, everything else to the page that shows.
std::shared_ptr<DialogDriver> MakeSheetDriver(std::shared_ptr<Sheet> sheet);

}  // namespace sheet_internal
}  // namespace platform

#endif  // TREVALO_PLATFORM_UI_SHEET_INTERNAL_H_
