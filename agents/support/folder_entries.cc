// Reading a folder's entries.
#include "folder_entries.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/unique_fd.h"

namespace trvagent {
namespace {

using Directory = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder opened for reading; null (errno set) when it cannot be.
Directory OpenDirectory(const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Directory(nullptr, closedir);
  Directory dir(fdopendir(fd.get()), closedir);
  // The stream owns the descriptor once it exists.
  if (dir) fd.release();
  return dir;
}

}  // namespace

std::string InFolder(const std::string& folder, const char* name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

bool ReadFolder(const std::string& folder, bool hidden_folders, FolderEntries* out) {
  const Directory dir = OpenDirectory(folder);
  if (!dir) return false;
  const int dfd = dirfd(dir.get());
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const bool hidden = name[0] == '.';
    if (entry->d_type == DT_DIR) {
      if (!hidden || hidden_folders) out->folders.push_back(InFolder(folder, name));
      continue;
    }
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    // A file system that gives no types may still hold a hidden folder.
    if (hidden && !(hidden_folders && entry->d_type == DT_UNKNOWN)) continue;
    struct stat st;
    const int flags = entry->d_type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(dfd, name, &st, flags) != 0) {
      if (errno != ENOENT) out->unreadable.push_back(InFolder(folder, name));
      continue;
    }
    if (S_ISDIR(st.st_mode) && entry->d_type == DT_UNKNOWN) {
      out->folders.push_back(InFolder(folder, name));
    } else if (S_ISREG(st.st_mode) && !hidden) {
      out->files.push_back({InFolder(folder, name), st});
    }
  }
}

}  // namespace trvagent
