// Message boxes: the buttons a set of flags asks for, and showing a box
// through the presenter.
#include "platform/message_box.h"

#include <string>

#include "platform/presenter.h"

namespace platform {
namespace {

// clang-format off
constexpr MessageBoxButton kOk[]               = {{IDOK, "OK"}};
constexpr MessageBoxButton kOkCancel[]         = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
constexpr MessageBoxButton kAbortRetryIgnore[] = {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
constexpr MessageBoxButton kYesNoCancel[]      = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
constexpr MessageBoxButton kYesNo[]            = {{IDYES, "Yes"}, {IDNO, "No"}};
constexpr MessageBoxButton kRetryCancel[]      = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
// clang-format on

}  // namespace

std::span<const MessageBoxButton> MessageBoxButtons(uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return kOkCancel;
    case MB_ABORTRETRYIGNORE: return kAbortRetryIgnore;
    case MB_YESNOCANCEL: return kYesNoCancel;
    case MB_YESNO: return kYesNo;
    case MB_RETRYCANCEL: return kRetryCancel;
    default: return kOk;
  }
}

int MessageBoxDefault(uint32_t flags) {
  std::span<const MessageBoxButton> buttons = MessageBoxButtons(flags);
  size_t index = (flags & MB_DEFMASK) >> 8;
  return buttons[index < buttons.size() ? index : 0].id;
}

int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t flags) {
  MessageBoxRequest box{owner, std::string(text), std::string(caption), flags};
  int answer = GetPresenter()->ShowMessageBox(box);
  // A presenter may only press a button the box has.
  for (const MessageBoxButton& b : MessageBoxButtons(flags)) {
    if (b.id == answer) return answer;
  }
  return MessageBoxDefault(flags);
}

}  // namespace platform
