// The window class library: message routing, dialogs, pages and sheets.
#include "platform/window_classes.h"

#include <mutex>
#include <unordered_map>

#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/window.h"

namespace platform {

namespace {

// Per thread; each ResourceScope saves the earlier pointer and restores it on destruction, so
// scopes must nest on the thread that made them.
thread_local const ResourceSource* resources_in_force = nullptr;

// Which object each attached window belongs to.
std::mutex& HandleMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}
// Holds plain pointers; Attach, Detach and the CWnd destructor keep it current.
std::unordered_map<HWND, CWnd*>& Handles() {
  static auto* handles = new std::unordered_map<HWND, CWnd*>;
  return *handles;
}

}  // namespace

ResourceScope::ResourceScope(const ResourceSource& resources) : previous_(resources_in_force) {
  resources_in_force = &resources;
}

ResourceScope::~ResourceScope() { resources_in_force = previous_; }

const ResourceSource* CurrentResources() { return resources_in_force; }

const MessageMap CWnd::messageMap = {nullptr, nullptr, 0};

CWnd::~CWnd() { Detach(); }

CWnd* CWnd::FromHandle(HWND window) {
  std::lock_guard lock(HandleMutex());
  auto it = Handles().find(window);
  return it == Handles().end() ? nullptr : it->second;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) const {
  return platform::SendMessage(window_, message, wparam, lparam);
}

bool CWnd::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Walks from the most derived map through its bases, and the first match wins. For WM_COMMAND
  // both the id's low word and the notification code must match, for example wparam with low word
  // IDOK and high word BN_CLICKED.
  for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
    for (size_t i = 0; i < map->count; ++i) {
      const MessageEntry& entry = map->entries[i];
      if (entry.message != message) continue;
      if (message == WM_COMMAND && (LOWORD(wparam) != LOWORD(entry.id) || HIWORD(wparam) != entry.code)) continue;
      *result = entry.call(*this, wparam, lparam);
      return true;
    }
  }
  return false;
}

void CWnd::Attach(HWND window) {
  std::lock_guard lock(HandleMutex());
  // Reattaching drops the old handle's entry first; attaching a handle another object held takes
  // it over.
  if (window_) Handles().erase(window_);
  window_ = window;
  Handles()[window] = this;
}

void CWnd::Detach() {
  std::lock_guard lock(HandleMutex());
  if (window_) Handles().erase(window_);
  window_ = nullptr;
}

CDialog::CDialog(unsigned int template_id, CWnd* parent) : template_id_(template_id), parent_(parent) {}

CDialog::CDialog(const char* template_name, CWnd* parent)
    : template_name_(template_name ? template_name : ""), parent_(parent) {}

CDialog::CDialog() = default;

CDialog::~CDialog() {
  // Detached first: the window's last messages must not reach a half
  // destroyed object.
  if (HWND window = GetSafeHwnd()) {
    Detach();
    DestroyWindow(window);
  }
}

const DialogTemplate* CDialog::FindTemplate() const {
  const ResourceSource* resources = CurrentResources();
  // Needs resources in force on this thread and either an id or a name; a nonzero id is used
  // before the name.
  if (!resources || (template_id_ == 0 && template_name_.empty())) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return template_id_ ? resources->FindDialog(template_id_) : resources->FindDialog(template_name_.c_str());
}

DialogProc CDialog::MakeDialogProc() {
  return [this](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DialogMessage(window, message, wparam, lparam);
  };
}

intptr_t CDialog::DoModal() {
  const DialogTemplate* dialog = FindTemplate();
  // -1 when no template is found, with the last error already set.
  if (!dialog) return -1;
  HWND owner = parent_ ? parent_->GetSafeHwnd() : nullptr;
  return DialogBoxIndirectParam(*dialog, owner, MakeDialogProc(), 0);
}

bool CDialog::Create() {
  const DialogTemplate* dialog = FindTemplate();
  if (!dialog) return false;
  HWND owner = parent_ ? parent_->GetSafeHwnd() : nullptr;
  return CreateDialogIndirectParam(*dialog, owner, MakeDialogProc(), 0) != nullptr;
}

void CDialog::EndDialog(intptr_t result) { platform::EndDialog(GetSafeHwnd(), result); }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnDialogMessage(UINT message, WPARAM wparam, LPARAM, intptr_t* result) {
  // Only a BN_CLICKED from IDOK or IDCANCEL is handled by default; the dialog procedure then
  // returns TRUE.
  if (message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return false;
  switch (LOWORD(wparam)) {
    case IDOK: OnOK(); break;
    case IDCANCEL: OnCancel(); break;
    default: return false;
  }
  *result = TRUE;
  return true;
}

intptr_t CDialog::DialogMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Attached before OnInitDialog runs, so its handlers can already use GetSafeHwnd; its value is
    // returned as is.
    Attach(window);
    return OnInitDialog();
  }
  if (GetSafeHwnd() != window) return FALSE;  // not (or no longer) ours
  intptr_t answer = FALSE;
  LRESULT routed = 0;
  // A routed handler's LRESULT goes into DWLP_MSGRESULT and the procedure returns TRUE; otherwise
  // OnDialogMessage decides.
  if (RouteMessage(message, wparam, lparam, &routed)) {
    SetWindowLongPtr(window, DWLP_MSGRESULT, routed);
    answer = TRUE;
  } else {
    OnDialogMessage(message, wparam, lparam, &answer);
  }
  // Detached only after WM_DESTROY has been routed, so handlers for it still run.
  if (message == WM_DESTROY) Detach();
  return answer;
}

CPropertyPage::CPropertyPage(unsigned int template_id, unsigned int caption_id)
    : CDialog(template_id, nullptr), caption_id_(caption_id) {}

CPropertyPage::CPropertyPage(const char* template_name, unsigned int caption_id)
    : CDialog(template_name, nullptr), caption_id_(caption_id) {}

HPROPSHEETPAGE CPropertyPage::CreatePage() {
  // The template comes from the resources in force (a language library's
  // first), so the page is handed over already found.
  const DialogTemplate* dialog = FindTemplate();
  if (!dialog) return nullptr;
  PROPSHEETPAGE page;
  page.dwFlags = PSP_DLGINDIRECT;
  // With PSP_DLGINDIRECT this field carries the template found above, not a name.
  page.pszTemplate = reinterpret_cast<const char*>(dialog);
  if (caption_id_ != 0) {
    // Kept in the member because pszTitle points into it; CurrentResources is non-null here since
    // FindTemplate succeeded.
    caption_ = LoadString(*CurrentResources(), caption_id_);
    page.dwFlags |= PSP_USETITLE;
    page.pszTitle = caption_.c_str();
  }
  page.pfnDlgProc = &CPropertyPage::PageProc;
  page.lParam = reinterpret_cast<LPARAM>(this);
  return CreatePropertySheetPage(&page);
}

intptr_t CPropertyPage::PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  CPropertyPage* page;
  if (message == WM_INITDIALOG) {
    // Only WM_INITDIALOG carries the page object, through lParam; later messages find it through
    // the handle map, where DialogMessage attached it.
    page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGE*>(lparam)->lParam);
  } else {
    page = dynamic_cast<CPropertyPage*>(FromHandle(window));
  }
  return page ? page->DialogMessage(window, message, wparam, lparam) : FALSE;
}

void CPropertyPage::SetModified(bool changed) {
  HWND window = GetSafeHwnd();
  // Tells the sheet, the page's parent, that this page has or no longer has changes.
  platform::SendMessage(GetParent(window), changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(window), 0);
}

bool CPropertyPage::OnApply() {
  OnOK();
  return true;
}

void CPropertyPage::OnReset() { OnCancel(); }

bool CPropertyPage::OnDialogMessage(UINT message, WPARAM wparam, LPARAM lparam, intptr_t* result) {
  if (message != WM_NOTIFY) return CDialog::OnDialogMessage(message, wparam, lparam, result);
  LONG_PTR answer;
  // Answers: PSN_SETACTIVE 0 accepts and -1 refuses; PSN_KILLACTIVE FALSE lets the page be left;
  // PSN_APPLY refusal keeps the page shown.
  switch (reinterpret_cast<const NMHDR*>(lparam)->code) {
    case PSN_SETACTIVE: answer = OnSetActive() ? 0 : -1; break;
    case PSN_KILLACTIVE: answer = OnKillActive() ? FALSE : TRUE; break;
    case PSN_APPLY: answer = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; break;
    case PSN_RESET: OnReset(); answer = 0; break;
    default: return false;
  }
  // The answer travels in DWLP_MSGRESULT while the procedure returns TRUE.
  SetWindowLongPtr(GetSafeHwnd(), DWLP_MSGRESULT, answer);
  *result = TRUE;
  return true;
}

intptr_t CPropertySheet::DoModal() {
  std::vector<HPROPSHEETPAGE> pages;
  for (CPropertyPage* page : pages_) {
    // Pages whose template is not found are left out, so nPages counts only those made.
    if (HPROPSHEETPAGE made = page->CreatePage()) pages.push_back(made);
  }
  PROPSHEETHEADER header;
  header.hwndParent = parent_ ? parent_->GetSafeHwnd() : nullptr;
  header.pszCaption = caption_.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.phpage = pages.data();
  return PropertySheet(&header);
}

}  // namespace platform
