// The file agent's handles are paths: how it reads them, and the codes and
// times its slots answer with.
#ifndef TREVALO_AGENTS_FILES_PATHS_H_
#define TREVALO_AGENTS_FILES_PATHS_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/last_error.h"
#include "trvcmn/object.h"

namespace trvfiles {

inline int ErrnoCode(int e) { return static_cast<int>(platform::ErrorFromErrno(e)); }

inline int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string PathOf(const OBJECT_HANDLE* handle);
// A handle of the path's bytes; null when memory is short.
OBJECT_HANDLE* HandleOf(const std::string& path);
// A path we accept in a handle: absolute, without zero bytes.
bool ValidPath(const std::string& path);
std::string BaseName(const std::string& path);
// The lower-case extension of the file name, without the dot.
std::string ExtensionOf(const std::string& path);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_PATHS_H_
