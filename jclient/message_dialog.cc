// The message dialog: its template gives the layout, the caller the texts.
#include "message_dialog.h"

#include <string>

#include "client_dialogs.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace jclient {

bool ShowMessageDialog(const platform::ResourceSource& resources, uint32_t caption_id,
                       uint32_t text_id) {
  const std::string caption = platform::LoadString(resources, caption_id);
  const std::string text = platform::LoadString(resources, text_id);
  auto procedure = [&](platform::HWND dialog, platform::UINT message, platform::WPARAM,
                       platform::LPARAM) -> intptr_t {
    if (message != platform::WM_INITDIALOG) return platform::FALSE;
    platform::SetWindowText(dialog, caption);
    platform::SetDlgItemText(dialog, kIdcMessageText, text);
    // Opened from a worker thread, it must not hide behind the front end.
    platform::SetForegroundWindow(dialog);
    return platform::TRUE;
  };
  return platform::DialogBoxParam(resources, kDlgMessage, nullptr, procedure, 0) != -1;
}

}  // namespace jclient
