// Dialog resources of trvjclient: their numbers, control ids and the
// built-in English templates. A language library (trvjclientDE.so) carries
// translated templates under the same numbers.
#ifndef TREVALO_RESOURCES_TRVJCLIENT_CLIENT_DIALOGS_H_
#define TREVALO_RESOURCES_TRVJCLIENT_CLIENT_DIALOGS_H_

#include <cstdint>
#include <span>

#include "platform/resource_templates.h"

namespace jclient {

// The numbers are facts that language libraries rely on: never change them.
// clang-format off
inline constexpr uint32_t kDlgMessage      = 132;   // a problem opening a document
inline constexpr int      kIdcMessageText  = 1002;  // its message text
inline constexpr int      kIdcMessageOk    = 1;     // IDOK
inline constexpr int      kIdcMessageCancel = 2;    // IDCANCEL: there, never shown
// clang-format on

// The English templates built into trvjclient, sorted by number.
std::span<const platform::DialogTemplate> BuiltInDialogs();

}  // namespace jclient

#endif  // TREVALO_RESOURCES_TRVJCLIENT_CLIENT_DIALOGS_H_
