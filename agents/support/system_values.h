// What the agents make of the system's answers: an errno becomes the code a
// slot returns, a file time nanoseconds.
#ifndef TREVALO_AGENTS_SUPPORT_SYSTEM_VALUES_H_
#define TREVALO_AGENTS_SUPPORT_SYSTEM_VALUES_H_

#include <sys/stat.h>

#include <cstdint>

#include "platform/last_error.h"

namespace trvagent {

inline int ErrnoCode(int e) { return static_cast<int>(platform::ErrorFromErrno(e)); }

inline int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_SYSTEM_VALUES_H_
