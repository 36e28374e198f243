// What the files of platform/process share and no one else needs.
#ifndef TREVALO_PLATFORM_PROCESS_INTERNAL_H_
#define TREVALO_PLATFORM_PROCESS_INTERNAL_H_

#include "platform/process.h"

namespace platform {

struct ProcessAccess {
  static Process Make(UniqueFd fd, pid_t pid, bool child);
  // Collects a child's exit status; false while it runs (with WNOHANG) or
  // on failure.
  static bool Reap(Process& p, int options);
};

}  // namespace platform

#endif  // TREVALO_PLATFORM_PROCESS_INTERNAL_H_
