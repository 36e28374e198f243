// Registered clipboard formats: one number per format name for the whole
// user session, so that a data object made by one program and read by a
// library in another agree on what a format number means.
//
// The numbers are kept in the file "clipboard-formats" of the user's
// runtime directory (GetRuntimeDirectory), one line per name:
//   <number in upper-case hex> <name>
// appended under a lock on the file, so processes registering the same
// name at once get the same number.
#ifndef TREVALO_PLATFORM_CLIPBOARD_FORMATS_H_
#define TREVALO_PLATFORM_CLIPBOARD_FORMATS_H_

#include <cstdint>
#include <string_view>

namespace platform {

using CLIPFORMAT = uint16_t;

// Registered formats take the numbers from here up.
inline constexpr uint32_t kFirstRegisteredFormat = 0xC000;

// The number of the format named name (letter case does not matter: the
// first registration's spelling is kept), registering it when it is new.
// 0 with the last error set: ERROR_INVALID_PARAMETER for an empty name or
// one holding a control character, ERROR_NOT_ENOUGH_MEMORY when every
// number is taken, or the error of reaching the runtime directory.
uint32_t RegisterClipboardFormat(std::string_view name);

}  // namespace platform

#endif  // TREVALO_PLATFORM_CLIPBOARD_FORMATS_H_
