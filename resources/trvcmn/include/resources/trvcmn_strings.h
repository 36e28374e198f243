// trvcmn's string table: the built-in English texts. A language library
// (PTV_CMN + code) carries the same ids with translated texts.
#ifndef TREVALO_RESOURCES_TRVCMN_STRINGS_H_
#define TREVALO_RESOURCES_TRVCMN_STRINGS_H_

#include <cstdint>

#include "platform/resources.h"

namespace trvcmn {

// Ids are facts the language libraries rely on: never renumber them.
// 1-14: why a file operation failed, by the file failure cause of the same
// number (generic, not found, bad path, too many open files, access denied,
// invalid file, removing the current directory, directory full, bad seek,
// hardware I/O, sharing violation, lock violation, disk full, end of file).
inline constexpr uint32_t kStrFileCauseFirst = 1;
inline constexpr uint32_t kStrFileCauseLast = 14;
// "Error writting to %1!s!.\n%2!s!.": %1 the log file, %2 the cause text.
inline constexpr uint32_t kStrLogWriteFailed = 15;
// 16-21: the agent table's failures (printf texts, %s inserts): library not
// loaded, no "initAgent", settings unreadable, "initAgent" failed, library
// not freed, DeInit failed.

// The built-in English table.
extern const TrevaloResourceTable kBuiltInStrings;

}  // namespace trvcmn

#endif  // TREVALO_RESOURCES_TRVCMN_STRINGS_H_
