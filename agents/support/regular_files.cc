// Opening regular files.
#include "regular_files.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/error_codes.h"
#include "system_values.h"

namespace trvagent {

int OpenRegularFile(const std::string& path, platform::UniqueFd* fd, struct stat* st) {
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal; O_CLOEXEC keeps the
  // descriptor from child programs.
  platform::UniqueFd opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!opened.valid()) return ErrnoCode(errno);
  // Anything opened that is not a regular file is refused, and opened closes it.
  if (fstat(opened.get(), st) != 0 || !S_ISREG(st->st_mode)) return static_cast<int>(platform::ERROR_ACCESS_DENIED);
  *fd = std::move(opened);
  return 0;
}

}  // namespace trvagent
