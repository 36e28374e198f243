// What each page server (quarnadmin, quarngadmin) gives the shared
// framework: its constants and its two page operations.
//
// The framework (this folder) is built into each server's library: the
// exports, the class factory, the extension object, the page's dialog
// procedure and callback, and registration. Each server defines
// kPageServer, LoadPageFields and ApplyPageFields once.
#ifndef TREVALO_ATTRPAGES_SERVER_PAGE_SERVER_H_
#define TREVALO_ATTRPAGES_SERVER_PAGE_SERVER_H_

#include <cstdint>

#include "platform/adsi.h"
#include "platform/com.h"
#include "platform/ui_types.h"

namespace attrpages {

// A server's constants. The class identifier is what the display
// specifiers name; the rest is written into the registry as it stands.
struct PageServerConstants {
  platform::CLSID clsid;
  const char* description;
  const char* version_independent_prog_id;
  const char* prog_id;
  const char* page_title;
  uint32_t page_dialog;
};

extern const PageServerConstants kPageServer;

// Fills the page's fields from the bound object; called once as the page's
// dialog starts.
void LoadPageFields(platform::IADs* object, platform::HWND page);
// Writes the page's fields back to the bound object; called at every apply
// of the sheet.
void ApplyPageFields(platform::IADs* object, platform::HWND page);

}  // namespace attrpages

#endif  // TREVALO_ATTRPAGES_SERVER_PAGE_SERVER_H_
