// The extension object a host creates from a page server's class: it takes
// the selection through IShellExtInit and adds the server's page through
// IShellPropSheetExt; and the server-wide counts that decide unloading.
#ifndef TREVALO_ATTRPAGES_SERVER_PAGE_EXTENSION_H_
#define TREVALO_ATTRPAGES_SERVER_PAGE_EXTENSION_H_

#include <cstdint>
#include <map>
#include <string>

#include "platform/com.h"
#include "platform/shell_ext.h"

namespace attrpages {

// What a page showed in one field when it opened, so that an apply can
// tell a field the administrator left alone. faithful: writing the text
// back would store the value as it is.
struct ShownValue {
  std::string text;  // CP1252, as the field holds it
  bool faithful = true;
};

class PageExtension final : public platform::ComObject<platform::IShellPropSheetExt, platform::IShellExtInit> {
 public:
  PageExtension();
  ~PageExtension() override;

  platform::HRESULT Initialize(const platform::ITEMIDLIST* folder, platform::IDataObject* selection,
                     platform::HKEY key) override;
  platform::HRESULT AddPages(platform::LPFNADDPROPSHEETPAGE add, platform::LPARAM param) override;
  platform::HRESULT ReplacePage(platform::UINT page_id, platform::LPFNADDPROPSHEETPAGE replace,
                      platform::LPARAM param) override;

  // The object's path, empty until AddPages found one.
  const std::u16string& path() const { return path_; }
  // What the page showed, by field id.
  std::map<int, ShownValue>& shown() { return shown_; }

 private:
  platform::ComPtr<platform::IDataObject> selection_;
  std::u16string path_;
  std::map<int, ShownValue> shown_;
};

// The path a selection's name binds as: a server part
// ("LDAP://server/CN=…") is dropped; a name without one stays as it is.
// A "/" ends a server part only when it is not escaped ("\/" belongs to a
// distinguished name) and the text before it holds no "=", which every
// distinguished name's first component has and no server name does.
std::u16string PathWithoutServer(const std::u16string& name);

// The extension of a page's window (its description in DWLP_USER, set at
// WM_INITDIALOG), or null.
PageExtension* ExtensionOfPage(platform::HWND page);

// Live PageExtension objects, raised and lowered also by the sheet for each
// page it holds (the pages' reference-parent counter).
platform::UINT* ObjectCount();
// Changed only by IClassFactory::LockServer.
int32_t LockCount();
void ChangeLockCount(int32_t step);

}  // namespace attrpages

#endif  // TREVALO_ATTRPAGES_SERVER_PAGE_EXTENSION_H_
