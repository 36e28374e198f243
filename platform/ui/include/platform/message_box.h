// Message boxes: a text, a caption, a set of buttons and an icon, shown
// through the process's presenter (presenter.h).
#ifndef TREVALO_PLATFORM_MESSAGE_BOX_H_
#define TREVALO_PLATFORM_MESSAGE_BOX_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ui_types.h"

namespace platform {

// clang-format off
// Flags and button ids are the original platform's numbers.
inline constexpr uint32_t MB_OK                = 0x00000000;
inline constexpr uint32_t MB_OKCANCEL          = 0x00000001;
inline constexpr uint32_t MB_ABORTRETRYIGNORE  = 0x00000002;
inline constexpr uint32_t MB_YESNOCANCEL       = 0x00000003;
inline constexpr uint32_t MB_YESNO             = 0x00000004;
inline constexpr uint32_t MB_RETRYCANCEL       = 0x00000005;
inline constexpr uint32_t MB_TYPEMASK          = 0x0000000F;
inline constexpr uint32_t MB_ICONSTOP          = 0x00000010;
inline constexpr uint32_t MB_ICONERROR         = 0x00000010;
inline constexpr uint32_t MB_ICONHAND          = 0x00000010;
inline constexpr uint32_t MB_ICONQUESTION      = 0x00000020;
inline constexpr uint32_t MB_ICONEXCLAMATION   = 0x00000030;
inline constexpr uint32_t MB_ICONWARNING       = 0x00000030;
inline constexpr uint32_t MB_ICONINFORMATION   = 0x00000040;
inline constexpr uint32_t MB_ICONASTERISK      = 0x00000040;
inline constexpr uint32_t MB_ICONMASK          = 0x000000F0;
inline constexpr uint32_t MB_DEFBUTTON1        = 0x00000000;
inline constexpr uint32_t MB_DEFBUTTON2        = 0x00000100;
inline constexpr uint32_t MB_DEFBUTTON3        = 0x00000200;
inline constexpr uint32_t MB_DEFMASK           = 0x00000F00;

inline constexpr int IDOK     = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT  = 3;
inline constexpr int IDRETRY  = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES    = 6;
inline constexpr int IDNO     = 7;
// clang-format on

// Shows a message box through the current presenter and returns the id of
// the button pressed. owner may be null.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t flags);

// A button of a box: its id and its label ("OK", "Cancel", "Yes" ...).
struct MessageBoxButton {
  int id;
  const char* label;
};

// The buttons that flags ask for, in their order on the box; MB_OK for an
// unknown button set. The array is static.
std::span<const MessageBoxButton> MessageBoxButtons(uint32_t flags);
// The id of the default button (MB_DEFBUTTONn; the first when n is past the
// last button).
int MessageBoxDefault(uint32_t flags);
// The button that changes nothing: No, Cancel, Abort, or OK when it is the
// only one. What a box gets when nobody is there to answer.
int MessageBoxSafeAnswer(uint32_t flags);
// The Yes or OK that agrees; the safe answer for a box that has neither
// (Abort/Retry/Ignore, Retry/Cancel).
int MessageBoxGoAheadAnswer(uint32_t flags);

}  // namespace platform

#endif  // TREVALO_PLATFORM_MESSAGE_BOX_H_
