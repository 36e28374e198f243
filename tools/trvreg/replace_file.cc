// Replacing a file through a temporary file in its folder.
#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/last_error.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
#include "reg_text.h"

namespace trvreg {
namespace {

using platform::Status;
using platform::UniqueFd;

constexpr int kNameAttempts = 100;

Status FileError(int error, const std::string& what) {
  return RegError(platform::ErrorFromErrno(error), what);
}

// The folder that holds path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a file of a fresh name beside path, mode 0600; sets *name.
UniqueFd CreateBeside(const std::string& path, std::string* name) {
  std::random_device random;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    *name = path + suffix + ".tmp";
    UniqueFd fd(::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid() || errno != EEXIST) return fd;
  }
  return UniqueFd();
}

// Fills the new file; errno tells what failed.
bool Fill(UniqueFd fd, const std::string& path, std::string_view contents) {
  struct stat old;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
    return false;
  }
  if (!platform::WriteAll(fd.get(), contents) || ::fsync(fd.get()) != 0) return false;
  return ::close(fd.release()) == 0;
}

}  // namespace

Status ReplaceFile(const std::string& path, std::string_view contents) {
  std::string temporary;
  UniqueFd fd = CreateBeside(path, &temporary);
  if (!fd.valid()) return FileError(errno, "cannot create a file beside " + path);
  if (!Fill(std::move(fd), path, contents)) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return FileError(error, "cannot write " + temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return FileError(error, "cannot replace " + path);
  }
  // The rename itself must reach the disk too.
  UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || ::fsync(folder.get()) != 0) {
    return FileError(errno, "cannot make the new " + path + " durable");
  }
  return Status();
}

}  // namespace trvreg
