// The page's dialog procedure: the directory object is bound for each load
// and each apply, and nothing stays bound in between.
#include "page_dialog.h"

#include "page_extension.h"
#include "page_server.h"
#include "platform/adsi.h"
#include "platform/dialog.h"
#include "platform/message_queue.h"

namespace attrpages {

using namespace platform;

namespace {

// Runs operation on the page's object, bound as the logged-on user with COM
// initialised around it. An object that does not bind is left alone: the
// page then shows empty fields, or an apply writes nothing.
void WithPageObject(HWND page, void (*operation)(IADs*, HWND)) {
  PageExtension* extension = ExtensionOfPage(page);
  if (extension == nullptr) return;
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    ComPtr<IADs> object;
    if (SUCCEEDED(ADsGetObject(extension->path().c_str(), IADs::kIid, object.ReceiveVoid()))) {
      operation(object.get(), page);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

intptr_t PageDialogProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtr(page, DWLP_USER, lparam);
      WithPageObject(page, LoadPageFields);
      return FALSE;
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lparam)->code != PSN_APPLY) return FALSE;
      WithPageObject(page, ApplyPageFields);
      // The sheet goes on (and closes on OK) whatever the apply came to.
      SetWindowLongPtr(page, DWLP_MSGRESULT, PSNRET_NOERROR);
      return TRUE;
    case WM_COMMAND:
      SendMessage(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      return TRUE;
    default:
      return FALSE;
  }
}

UINT PageCallback(HWND, UINT message, PROPSHEETPAGE* page) {
  if (message == PSPCB_RELEASE && page != nullptr) reinterpret_cast<PageExtension*>(page->lParam)->Release();
  return 1;
}

}  // namespace attrpages
