// The language identifier of the user's locale, the number under which the
// directory keeps its per-language containers (409 for US English).
#ifndef TREVALO_PLATFORM_LANG_ID_H_
#define TREVALO_PLATFORM_LANG_ID_H_

#include <cstdint>

namespace platform {

using LANGID = uint16_t;

// The locale is the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty («de_DE.UTF-8» gives 0x407). "C", "POSIX", no setting, and a
// locale without a language identifier give US English, 0x409.
LANGID GetSystemDefaultLangID();

}  // namespace platform

#endif  // TREVALO_PLATFORM_LANG_ID_H_
