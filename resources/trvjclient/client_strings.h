// String resources of trvjclient: their numbers and the built-in English
// table. A language library (trvjclientDE.so) carries the same numbers.
#ifndef TREVALO_RESOURCES_TRVJCLIENT_CLIENT_STRINGS_H_
#define TREVALO_RESOURCES_TRVJCLIENT_CLIENT_STRINGS_H_

#include <cstdint>

#include "platform/resources.h"

namespace jclient {

// The numbers are facts that language libraries rely on: never change them.
// clang-format off
inline constexpr uint32_t kStrCannotOpenFile     = 420;
inline constexpr uint32_t kStrViewerMissingText  = 421;
inline constexpr uint32_t kStrIndexerCaption     = 422;  // the indexer's main window
inline constexpr uint32_t kStrOrSpace            = 423;  // around the OR-join's word
inline constexpr uint32_t kStrOrOpen             = 424;
inline constexpr uint32_t kStrOrClose            = 425;
inline constexpr uint32_t kStrOr                 = 427;
inline constexpr uint32_t kStrBadAgentTypeText   = 428;
inline constexpr uint32_t kStrViewerMissing      = 429;
inline constexpr uint32_t kStrObjectChangedText  = 430;
inline constexpr uint32_t kStrInvalidAgent       = 431;
inline constexpr uint32_t kStrLocationAttribute  = 432;  // a file document's path
inline constexpr uint32_t kStrCopyFailedText     = 433;  // the temporary copy failed
// clang-format on

// The English table built into trvjclient, with the dialogs of
// client_dialogs.h.
const TrevaloResourceTable& BuiltInStrings();

}  // namespace jclient

#endif  // TREVALO_RESOURCES_TRVJCLIENT_CLIENT_STRINGS_H_
