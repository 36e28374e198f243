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

// safe: the answer that changes nothing. go_ahead: the Yes or OK that agrees;
// a box without one has nothing to agree to, and Retry unattended could go
// round for ever.
struct ButtonSet {
  uint32_t type;
  std::span<const MessageBoxButton> buttons;
  int safe;
  int go_ahead;
};
constexpr ButtonSet kButtonSets[] = {
  {MB_OK,               kOk,               IDOK,     IDOK},
  {MB_OKCANCEL,         kOkCancel,         IDCANCEL, IDOK},
  {MB_ABORTRETRYIGNORE, kAbortRetryIgnore, IDABORT,  IDABORT},
  {MB_YESNOCANCEL,      kYesNoCancel,      IDCANCEL, IDYES},
  {MB_YESNO,            kYesNo,            IDNO,     IDYES},
  {MB_RETRYCANCEL,      kRetryCancel,      IDCANCEL, IDCANCEL},
};
// clang-format on

const ButtonSet& SetOf(uint32_t flags) {
  for (const ButtonSet& set : kButtonSets) {
    if (set.type == (flags & MB_TYPEMASK)) return set;
  }
  return kButtonSets[0];
}

}  // namespace

std::span<const MessageBoxButton> MessageBoxButtons(uint32_t flags) { return SetOf(flags).buttons; }

int MessageBoxSafeAnswer(uint32_t flags) { return SetOf(flags).safe; }

int MessageBoxGoAheadAnswer(uint32_t flags) { return SetOf(flags).go_ahead; }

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
