// The temporary directory, unique temporary files and the user's private
// runtime directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"

namespace platform {
namespace {

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string GetTempPath() {
  const char* tmp = getenv("TMPDIR");
  return WithSlash(tmp && *tmp ? tmp : "/tmp");
}

Result<std::string> CreateTempFile(std::string_view dir, std::string_view prefix) {
  if (dir.empty()) return Status::Error(ERROR_PATH_NOT_FOUND, "no directory for a temporary file");
  if (prefix.find('/') != std::string_view::npos) {
    return Status::Error(ERROR_INVALID_NAME, std::string(prefix) + ": a prefix names no directory");
  }
  std::string path = WithSlash(std::string(dir)) + std::string(prefix) + "XXXXXX.tmp";
  int fd = mkstemps(path.data(), 4);
  if (fd < 0) return ErrnoStatus(errno, path);
  close(fd);
  return path;
}

Result<std::string> GetRuntimeDirectory() {
  std::string dir;
  if (const char* own = getenv("TREVALO_RUNTIME_DIR"); own && *own) {
    dir = own;
  } else if (const char* xdg = getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    dir = WithSlash(xdg) + "trevalo";
  } else {
    dir = "/tmp/trevalo-" + std::to_string(getuid());
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoStatus(errno, dir);
  // Another user could have made the folder (or a link by its name) first in
  // a shared /tmp: only a folder that is ours alone may hold our windows and
  // locks. No trailing "/", so that lstat sees a link as a link.
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return ErrnoStatus(errno, dir);
  if (!S_ISDIR(st.st_mode)) return Status::Error(ERROR_ACCESS_DENIED, dir + ": not a directory");
  if (st.st_uid != getuid()) return Status::Error(ERROR_ACCESS_DENIED, dir + ": belongs to another user");
  if ((st.st_mode & 077) != 0) return Status::Error(ERROR_ACCESS_DENIED, dir + ": open to other users");
  return WithSlash(dir);
}

}  // namespace platform
