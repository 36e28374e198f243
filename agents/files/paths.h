// The file agent's handles are paths: which ones it accepts, and the names
// and extensions it reads from them.
#ifndef TREVALO_AGENTS_FILES_PATHS_H_
#define TREVALO_AGENTS_FILES_PATHS_H_

#include <string>

#include "system_values.h"

namespace trvfiles {

using trvagent::ErrnoCode;
using trvagent::Nanoseconds;

// A path we accept in a handle: absolute, without zero bytes.
bool ValidPath(const std::string& path);
std::string BaseName(const std::string& path);
// The lower-case extension of the file name, without the dot.
std::string ExtensionOf(const std::string& path);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_PATHS_H_
