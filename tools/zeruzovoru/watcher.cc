// inotify watches over the root folders' trees.
#include "watcher.h"

#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zeruzovoru {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR |
                             IN_DONT_FOLLOW | IN_EXCL_UNLINK;

constexpr char kUnwatchedTail[] = "; changes there are picked up by a periodic full run";

int SystemInit(int flags) { return inotify_init1(flags); }
int SystemAddWatch(int fd, const char* path, uint32_t mask) { return inotify_add_watch(fd, path, mask); }
int SystemRmWatch(int fd, int wd) { return inotify_rm_watch(fd, wd); }

std::string Join(const std::string& folder, const char* name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder.back() == '/' || path[folder.size()] == '/');
}

// A folder that holds cur/ and new/.
bool IsMaildir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path + "/cur", ec) && fs::is_directory(path + "/new", ec);
}

// The folder a root names, links resolved; a missing one stays as written
// and is tried again later.
std::string Resolve(const std::string& root) {
  char buffer[PATH_MAX];
  return realpath(root.c_str(), buffer) != nullptr ? std::string(buffer) : root;
}

}  // namespace

const InotifyCalls kSystemInotify = {SystemInit, SystemAddWatch, SystemRmWatch};

Watcher::Watcher(Report report, const InotifyCalls& calls) : report_(std::move(report)), calls_(calls) {
  Open();
}

Watcher::~Watcher() {
  if (fd_ >= 0) close(fd_);
}

void Watcher::Open() {
  fd_ = calls_.init(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) return;
  const int error = errno;
  ReportOnce(kNoInstance, std::string("cannot watch folders: ") + std::strerror(error) +
                              (error == EMFILE ? " (the limit of inotify instances, fs.inotify.max_user_instances)"
                                               : "") +
                              kUnwatchedTail);
}

void Watcher::Exclude(const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  std::string text = ec ? path : resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (!text.empty()) excluded_.push_back(std::move(text));
}

bool Watcher::Skipped(const std::string& path) const {
  // Hidden, unless a Maildir's subfolder (".Sent"): mail arrives there too.
  if (path[path.rfind('/') + 1] == '.' && !IsMaildir(path)) return true;
  for (const std::string& excluded : excluded_)
    if (path == excluded || Below(path, excluded)) return true;
  return false;
}

bool Watcher::SetRoots(const std::set<std::string>& roots) {
  bool changed = false;
  for (auto it = roots_.begin(); it != roots_.end();) {
    if (roots.count(it->first) != 0) {
      ++it;
      continue;
    }
    Forget(it->second);
    it = roots_.erase(it);
    changed = true;
  }
  // A dropped root may have held folders of another one (nested roots):
  // every tree that remains is walked again.
  if (changed)
    for (const auto& [root, folder] : roots_) AddTree(folder, true);
  for (const std::string& root : roots) {
    auto [it, added] = roots_.emplace(root, std::string());
    if (!added && paths_.count(it->second) != 0) continue;
    it->second = Resolve(root);
    if (AddTree(it->second, true)) changed = true;
  }
  return changed;
}

void Watcher::Retry() {
  if (fd_ < 0) Open();
  if (fd_ < 0) return;
  refused_ = false;
  for (const auto& [root, folder] : roots_) AddTree(folder, true);
}

bool Watcher::AddTree(const std::string& top, bool root) {
  if (!Watch(top, root)) return false;
  // Folder by folder, so that one vanishing while it is read (a busy tree)
  // ends only its own listing.
  std::vector<std::string> pending{top};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_symlink(type_ec) || !it->is_directory(type_ec)) continue;
      std::string path = it->path().string();
      if (!Skipped(path) && Watch(path)) pending.push_back(std::move(path));
    }
  }
  return true;
}

bool Watcher::Watch(const std::string& folder, bool file_too) {
  if (paths_.count(folder) != 0) return true;
  if (fd_ < 0) return false;
  const int wd = calls_.add_watch(fd_, folder.c_str(), file_too ? kEvents & ~IN_ONLYDIR : kEvents);
  if (wd < 0) {
    const int error = errno;
    // Gone or turned into a file meanwhile, or closed to us (the agent
    // cannot list it either): nothing to watch.
    if (error == ENOENT || error == ENOTDIR || error == EACCES) return false;
    refused_ = true;
    if (error == ENOSPC) {
      ReportOnce(kLimit, "cannot watch " + folder +
                             " and further folders: the limit of inotify watches is reached "
                             "(fs.inotify.max_user_watches)" + kUnwatchedTail);
    } else {
      ReportOnce(kOther, "cannot watch " + folder + ": " + std::strerror(error) + kUnwatchedTail);
    }
    return false;
  }
  // The same folder reached by a second path (a bind mount) keeps the
  // first path for its events.
  folders_.emplace(wd, folder);
  paths_[folder] = wd;
  return true;
}

void Watcher::Forget(const std::string& folder) {
  auto drop = [this](std::map<std::string, int>::iterator it) {
    auto owner = folders_.find(it->second);
    if (owner != folders_.end() && owner->second == it->first) {
      calls_.rm_watch(fd_, it->second);
      folders_.erase(owner);
    }
    return paths_.erase(it);
  };
  if (auto it = paths_.find(folder); it != paths_.end()) drop(it);
  // Below folder lie exactly the paths from "folder/" up to "folder0".
  const std::string base = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  for (auto it = paths_.lower_bound(base + "/"); it != paths_.end() && it->first < base + "0";) it = drop(it);
}

bool Watcher::Handle(const inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    // Events were lost, folders created meanwhile among them.
    for (const auto& [root, folder] : roots_) AddTree(folder, true);
    return true;
  }
  auto it = folders_.find(event.wd);
  if (it == folders_.end()) return false;  // the last words of a forgotten watch
  const std::string folder = it->second;
  if (event.mask & IN_IGNORED) {
    if (auto path = paths_.find(folder); path != paths_.end() && path->second == event.wd) paths_.erase(path);
    folders_.erase(it);
    return false;
  }
  if (event.len == 0 || event.name[0] == '\0') {
    // A folder moved away keeps its watch on the moved inode; the watches
    // of its tree name paths that no longer hold it. (A folder below a root
    // is forgotten by its parent's event.)
    if (event.mask & IN_MOVE_SELF) {
      for (const auto& [root, resolved] : roots_)
        if (resolved == folder) Forget(folder);
    }
    return true;
  }
  const std::string path = Join(folder, event.name);
  if (Skipped(path)) return false;
  if (event.mask & IN_ISDIR) {
    if (event.mask & IN_MOVED_FROM) Forget(path);
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) AddTree(path, false);
  }
  return true;
}

bool Watcher::Wait(int timeout_ms) {
  if (fd_ < 0) {
    poll(nullptr, 0, timeout_ms);
    return false;
  }
  pollfd pfd{fd_, POLLIN, 0};
  if (poll(&pfd, 1, timeout_ms) <= 0) return false;
  alignas(inotify_event) char buffer[16384];
  bool changed = false;
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return changed;
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (Handle(*event)) changed = true;
      p += sizeof(inotify_event) + event->len;
    }
  }
}

void Watcher::ReportOnce(Failure failure, const std::string& text) {
  if (reported_[failure]) return;
  reported_[failure] = true;
  if (report_) report_(text);
}

}  // namespace zeruzovoru
