// The listing of files below the roots.
#include "listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent_state.h"
#include "cookies.h"
#include "paths.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/unique_fd.h"
#include "roots.h"

namespace trvfiles {
namespace {

struct Enumeration {
  std::vector<std::string> roots;        // root locations not yet begun
  std::vector<std::string> directories;  // folders not yet read (a stack)
  struct File {
    std::string path;
    int64_t modified;
    uint64_t size;
  };
  std::vector<File> files;  // files of the folder last read, in reverse
  // Handle beginnings of what could not be listed, reported before the
  // files: a folder's path with "/", a file's or a root's path.
  std::vector<std::string> unlisted;
  std::unique_ptr<OBJECT_HANDLE, void (*)(OBJECT_HANDLE*)> handle{nullptr, FreeObjectHandle};
  std::string location;
};

Cookies<Enumeration> g_enumerations;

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

bool Hidden(const char* name) { return name[0] == '.'; }

void ReadDirectory(Enumeration* e, const std::string& directory) {
  const std::string prefix = directory == "/" ? "/" : directory + "/";
  const Directory dir = OpenDirectory(directory);
  if (!dir) {
    trvagent::Log(__LINE__, "cannot list folder %s: %s", directory.c_str(), std::strerror(errno));
    e->unlisted.push_back(prefix);
    return;
  }
  const int dfd = dirfd(dir.get());
  std::vector<Enumeration::File> files;
  std::vector<std::string> subdirectories;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        trvagent::Log(__LINE__, "cannot list all of folder %s: %s", directory.c_str(), std::strerror(errno));
        e->unlisted.push_back(prefix);
      }
      break;
    }
    // Hidden entries (".git", editor backups) are no documents.
    if (Hidden(entry->d_name)) continue;
    struct stat st;
    // Links to folders are not followed (no loops); links to files are.
    if (entry->d_type == DT_DIR) {
      subdirectories.push_back(prefix + entry->d_name);
      continue;
    }
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
      continue;
    const int flags = entry->d_type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(dfd, entry->d_name, &st, flags) != 0) {
      // A link to nowhere is no document; anything else may be one.
      if (errno != ENOENT) e->unlisted.push_back(prefix + entry->d_name);
      continue;
    }
    if (S_ISDIR(st.st_mode) && entry->d_type == DT_UNKNOWN) {
      subdirectories.push_back(prefix + entry->d_name);
    } else if (S_ISREG(st.st_mode)) {
      files.push_back({prefix + entry->d_name, Nanoseconds(st.st_mtim),
                       static_cast<uint64_t>(st.st_size)});
    }
  }
  // Listed in name order, folders after the files before them.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.path > b.path; });
  std::sort(subdirectories.begin(), subdirectories.end(), std::greater<>());
  e->files = std::move(files);
  e->directories.insert(e->directories.end(), subdirectories.begin(), subdirectories.end());
}

// Begins the next root; false when none is left.
bool BeginNextRoot(Enumeration* e) {
  if (e->roots.empty()) return false;
  std::string root = std::move(e->roots.back());
  e->roots.pop_back();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  struct stat st;
  if (root.empty() || root[0] != '/') {
    trvagent::Log(__LINE__, "skipped root %s: not an absolute path", root.c_str());
  } else if (stat(root.c_str(), &st) != 0) {
    // A disc not inserted or a share not mounted: its documents stay
    // indexed until the root itself is removed.
    trvagent::Log(__LINE__, "cannot list root %s: %s", root.c_str(), std::strerror(errno));
    e->unlisted.push_back(root);
  } else if (S_ISDIR(st.st_mode)) {
    e->directories.push_back(root);
  } else if (S_ISREG(st.st_mode)) {
    e->files.push_back({root, Nanoseconds(st.st_mtim), static_cast<uint64_t>(st.st_size)});
  }
  return true;
}

// Hands out one piece the listing missed; false when there is none.
bool NextUnlisted(Enumeration* e, AGENT_DOC_ENTRY* entry) {
  if (e->unlisted.empty()) return false;
  const std::string prefix = std::move(e->unlisted.back());
  e->unlisted.pop_back();
  e->handle.reset(HandleOf(prefix));
  if (!e->handle) return false;
  e->location = platform::Utf8ToCp1252(prefix);
  *entry = AGENT_DOC_ENTRY{e->handle.get(), 0, 0, e->location.c_str()};
  return true;
}

}  // namespace

int EnumBegin(const char* root, AGENT_COOKIE* enumeration) {
  if (!enumeration) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  *enumeration = AGENT_COOKIE_INVALID;
  auto e = std::make_unique<Enumeration>();
  e->roots = trvagent::RootLocations(root);
  std::reverse(e->roots.begin(), e->roots.end());
  if (root && e->roots.empty()) return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
  trvagent::RefreshRoots();
  if (trvagent::g_agent.debug) trvagent::Log(__LINE__, "listing %s", root ? root : "all roots");
  *enumeration = g_enumerations.Add(std::move(e));
  return 0;
}

int EnumNext(AGENT_COOKIE cookie, AGENT_DOC_ENTRY* entry) {
  Enumeration* e = g_enumerations.Find(cookie);
  if (!e || !entry) return static_cast<int>(platform::ERROR_INVALID_HANDLE);
  for (;;) {
    if (NextUnlisted(e, entry)) return AGENT_ENUM_INCOMPLETE;
    if (!e->files.empty()) break;
    if (!e->directories.empty()) {
      const std::string directory = std::move(e->directories.back());
      e->directories.pop_back();
      ReadDirectory(e, directory);
      continue;
    }
    if (!BeginNextRoot(e)) return static_cast<int>(platform::ERROR_NO_MORE_ITEMS);
  }
  Enumeration::File file = std::move(e->files.back());
  e->files.pop_back();
  e->handle.reset(HandleOf(file.path));
  if (!e->handle) return static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
  e->location = platform::Utf8ToCp1252(file.path);
  entry->handle = e->handle.get();
  entry->modified = file.modified;
  entry->size = file.size;
  entry->location = e->location.c_str();
  return 0;
}

int EnumEnd(AGENT_COOKIE cookie) {
  return g_enumerations.Remove(cookie) ? 0 : static_cast<int>(platform::ERROR_INVALID_HANDLE);
}

void EndAllEnumerations() { g_enumerations.Clear(); }

}  // namespace trvfiles
