// Property sheet pages: made from a page description, handed to a sheet,
// destroyed.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "sheet_internal.h"

namespace platform {

namespace {

// A record without the header title fields is complete; a larger one
// carries its owner's data after ours. Past the upper bound a size is
// taken for garbage rather than read.
constexpr uint32_t kMinRecord = offsetof(PROPSHEETPAGE, pszHeaderTitle);
constexpr uint32_t kMaxRecord = 4096;

// A page is a child of its sheet, whatever its template says.
constexpr uint32_t kTopLevelStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;

std::mutex& LiveMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}
// Pages not yet destroyed, so that a stale handle is refused, not used.
std::unordered_set<HPROPSHEETPAGE>& Live() {
  static auto* live = new std::unordered_set<HPROPSHEETPAGE>;
  return *live;
}

void CountParent(const PROPSHEETPAGE& record, int step) {
  if ((record.dwFlags & PSP_USEREFPARENT) && record.pcRefParent) {
    std::atomic_ref<UINT>(*record.pcRefParent).fetch_add(static_cast<UINT>(step));
  }
}

const DialogTemplate* FindPageTemplate(const PROPSHEETPAGE& record, const TrevaloResourceTable* table) {
  if (record.dwFlags & PSP_DLGINDIRECT) return reinterpret_cast<const DialogTemplate*>(record.pszTemplate);
  if (!table) return nullptr;  // last error set by the lookup
  const DialogTemplate* dialog = FindDialog(*table, ResourceRefFrom(record.pszTemplate));
  if (!dialog) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return dialog;
}

std::string PageTitle(const PROPSHEETPAGE& record, const TrevaloResourceTable* table, const DialogTemplate& dialog) {
  if (!(record.dwFlags & PSP_USETITLE) || !record.pszTitle) return dialog.caption ? dialog.caption : "";
  if (!IS_INTRESOURCE(record.pszTitle)) return record.pszTitle;
  const StringResource* row =
      table ? FindString(*table, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record.pszTitle))) : nullptr;
  return row ? row->text : (dialog.caption ? dialog.caption : "");
}

}  // namespace

namespace sheet_internal {

bool TakePage(HPROPSHEETPAGE page) {
  std::lock_guard lock(LiveMutex());
  if (!Live().contains(page) || page->taken) return false;
  page->taken = true;
  return true;
}

UINT PageCallback(HPROPSHEETPAGE page, UINT message) {
  PROPSHEETPAGE* record = page->record();
  if (!(record->dwFlags & PSP_USECALLBACK) || !record->pfnCallback) return 1;
  return record->pfnCallback(nullptr, message, record);
}

void ReleasePage(HPROPSHEETPAGE page) {
  {
    std::lock_guard lock(LiveMutex());
    Live().erase(page);
  }
  if (page->window) DestroyWindow(page->window);
  PageCallback(page, PSPCB_RELEASE);
  CountParent(*page->record(), -1);
  delete page;
}

}  // namespace sheet_internal

HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page) {
  if (!page || page->dwSize < kMinRecord || page->dwSize > kMaxRecord || !page->pszTemplate || !page->pfnDlgProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Resources of a module are looked up only when the record names one.
  const bool indirect = page->dwFlags & PSP_DLGINDIRECT;
  const bool title_id = (page->dwFlags & PSP_USETITLE) && page->pszTitle && IS_INTRESOURCE(page->pszTitle);
  const TrevaloResourceTable* table = nullptr;
  if (!indirect || title_id) {
    table = page->hInstance ? ModuleResources(page->hInstance) : nullptr;
    if (!table && !indirect) {
      if (!page->hInstance) SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  const DialogTemplate* dialog = FindPageTemplate(*page, table);
  if (!dialog) return nullptr;

  auto* made = new PropertySheetPage;
  made->storage.assign((std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGE)) + 7) / 8, 0);
  std::memcpy(made->storage.data(), page, page->dwSize);
  made->dialog = *dialog;
  made->dialog.style = (dialog->style & ~kTopLevelStyles) | WS_CHILD | DS_CONTROL;
  made->title = PageTitle(*page, table, *dialog);
  {
    std::lock_guard lock(LiveMutex());
    Live().insert(made);
  }
  CountParent(*made->record(), +1);
  sheet_internal::PageCallback(made, PSPCB_ADDREF);
  return made;
}

bool DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  {
    std::lock_guard lock(LiveMutex());
    if (!Live().contains(page) || page->taken) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
  }
  sheet_internal::ReleasePage(page);
  return true;
}

int AddPageToList(HPROPSHEETPAGE page, LPARAM param) {
  auto* list = reinterpret_cast<SheetPages*>(param);
  if (!page || !list || list->pages.size() >= MAXPROPPAGES) return 0;
  list->pages.push_back(page);
  return 1;
}

}  // namespace platform
