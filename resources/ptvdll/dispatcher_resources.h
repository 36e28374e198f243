// Resources of ptvdll: their numbers and the built-in English table. A
// language library (ptvdllDE.so) carries translated copies under the same
// numbers.
#ifndef TREVALO_RESOURCES_PTVDLL_DISPATCHER_RESOURCES_H_
#define TREVALO_RESOURCES_PTVDLL_DISPATCHER_RESOURCES_H_

#include <cstdint>

#include "platform/resources.h"

namespace ptvdll {

// The numbers are facts that language libraries rely on: never change them.
// clang-format off
inline constexpr uint32_t kDlgAbout          = 100;
inline constexpr uint32_t kDlgDispatcher     = 101;
inline constexpr uint32_t kDlgExit           = 103;
inline constexpr uint32_t kIconWindow        = 102;    // the dispatcher window and the About box
inline constexpr uint32_t kIconEven          = 104;    // notification icon, even count
inline constexpr uint32_t kIconOdd           = 118;    // notification icon, odd count
inline constexpr uint32_t kMenuIcon          = 116;    // the icon's pop-up menu

inline constexpr uint32_t kStrNoConnection   = 1012;   // tip with no connection
inline constexpr uint32_t kStrOneConnection  = 1014;
inline constexpr uint32_t kStrConnections    = 1015;   // "%d": the count

// Controls and commands.
inline constexpr int kIdYes                  = 1;      // also OK
inline constexpr int kIdNo                   = 2;
inline constexpr int kIdHide                 = 1000;
inline constexpr int kIdExit                 = 1011;   // button and menu command
inline constexpr int kIdVersion              = 1012;   // About: replaced at run time
inline constexpr int kIdBuildId              = 1033;
inline constexpr int kIdBuildDate            = 1034;
inline constexpr int kIdProduct              = 1051;
inline constexpr int kIdAbout                = 40002;  // menu command
// clang-format on

// The English table built into ptvdll.
const TrevaloResourceTable& BuiltInResources();

}  // namespace ptvdll

#endif  // TREVALO_RESOURCES_PTVDLL_DISPATCHER_RESOURCES_H_
