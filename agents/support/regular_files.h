// Opening a document's file: a regular file, read-only, never as the
// process's terminal.
#ifndef TREVALO_AGENTS_SUPPORT_REGULAR_FILES_H_
#define TREVALO_AGENTS_SUPPORT_REGULAR_FILES_H_

#include <sys/stat.h>

#include <string>

#include "platform/unique_fd.h"

namespace trvagent {

// 0 with *fd and *st; ERROR_FILE_NOT_FOUND when nothing is there,
// ERROR_ACCESS_DENIED for anything but a regular file, or the code of the
// failure.
int OpenRegularFile(const std::string& path, platform::UniqueFd* fd, struct stat* st);

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_REGULAR_FILES_H_
