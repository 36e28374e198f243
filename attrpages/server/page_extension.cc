// The extension object: the selection it is given, the page it adds, and
// the server-wide counts.
#include "page_extension.h"

#include <atomic>

#include "page_dialog.h"
#include "page_server.h"
#include "platform/clipboard_formats.h"
#include "platform/dialog.h"
#include "platform/ds_object_names.h"
#include "platform/module.h"

namespace attrpages {

using namespace platform;

namespace {

constexpr std::u16string_view kLdapPrefix = u"LDAP://";

// A plain counter because ObjectCount hands its address to the sheet as the pages'
// reference-parent counter; this file changes it only through Objects.
UINT g_object_count = 0;
std::atomic<int32_t> g_lock_count{0};

std::atomic_ref<UINT> Objects() { return std::atomic_ref<UINT>(g_object_count); }

// The name of the selection's first object, from its "DsObjectNames" data.
bool FirstSelectedName(IDataObject* selection, std::u16string* name) {
  // The format is registered by name; 0 means that failed.
  uint32_t format = RegisterClipboardFormat(CFSTR_DSOBJECTNAMES);
  if (format == 0) return false;
  FORMATETC wanted{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  if (FAILED(selection->GetData(&wanted, &medium))) return false;
  bool found = false;
  // Only a global-memory medium is read, and the record is handed over with that memory's size.
  if (medium.tymed == TYMED_HGLOBAL) {
    if (const void* record = GlobalLock(medium.hGlobal)) {
      found = DsObjectNameAt(record, GlobalSize(medium.hGlobal), 0, name);
      GlobalUnlock(medium.hGlobal);
    }
  }
  // The medium is given back whether or not a name was found.
  ReleaseStgMedium(&medium);
  return found;
}

}  // namespace

PageExtension::PageExtension() { ++Objects(); }

PageExtension::~PageExtension() { --Objects(); }

HRESULT PageExtension::Initialize(const ITEMIDLIST*, IDataObject* selection, HKEY) {
  // A later Initialize drops the earlier selection; AddRef before Adopt gives the extension a
  // reference of its own.
  selection_.Reset();
  if (selection != nullptr) {
    selection->AddRef();
    selection_ = ComPtr<IDataObject>::Adopt(selection);
  }
  return S_OK;
}

HRESULT PageExtension::AddPages(LPFNADDPROPSHEETPAGE add, LPARAM param) {
  std::u16string name;
  // Without a selected name, or for a name that is not LDAP, no page is added and S_FALSE is
  // answered.
  if (!selection_ || !FirstSelectedName(selection_.get(), &name)) return S_FALSE;
  if (name.compare(0, kLdapPrefix.size(), kLdapPrefix) != 0) return S_FALSE;
  path_ = PathWithoutServer(name);

  PROPSHEETPAGE page;
  page.dwFlags = PSP_USETITLE | PSP_USEREFPARENT | PSP_USECALLBACK;
  page.hInstance = ModuleOfAddress(&kPageServer);
  page.pszTemplate = MAKEINTRESOURCE(kPageServer.page_dialog);
  page.pszTitle = kPageServer.page_title;
  page.pfnDlgProc = PageDialogProc;
  page.pcRefParent = ObjectCount();
  page.pfnCallback = PageCallback;
  page.lParam = reinterpret_cast<LPARAM>(this);

  AddRef();  // the page's reference, given back by PageCallback
  HPROPSHEETPAGE made = CreatePropertySheetPage(&page);
  // No page means no release callback, so the page's reference is given back here.
  if (made == nullptr) {
    Release();
  } else if (add == nullptr || !add(made, param)) {
    // Destroying the page runs its release callback, which gives the
    // reference back: releasing here as well would count it twice.
    DestroyPropertySheetPage(made);
  }
  return S_OK;
}

// Pages are never replaced.
HRESULT PageExtension::ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) { return E_FAIL; }

std::u16string PathWithoutServer(const std::u16string& name) {
  std::u16string_view rest = std::u16string_view(name).substr(kLdapPrefix.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == u'=') break;
    if (rest[i] == u'\\') {
      // Steps over the escaped character, so an escaped "/" never ends a server part.
      ++i;
    } else if (rest[i] == u'/') {
      return std::u16string(kLdapPrefix) + std::u16string(rest.substr(i + 1));
    }
  }
  return name;
}

PageExtension* ExtensionOfPage(HWND page) {
  // Null until WM_INITDIALOG stores the page's description.
  auto* description = reinterpret_cast<const PROPSHEETPAGE*>(GetWindowLongPtr(page, DWLP_USER));
  return description == nullptr ? nullptr : reinterpret_cast<PageExtension*>(description->lParam);
}

UINT* ObjectCount() { return &g_object_count; }

int32_t LockCount() { return g_lock_count.load(); }

void ChangeLockCount(int32_t step) { g_lock_count.fetch_add(step); }

}  // namespace attrpages
