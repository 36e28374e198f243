// inotify watches over the root folders.
#include "watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/last_error.h"
#include "trvcmn/enum.h"

namespace zeruzovoru {
namespace {

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_DELETE_SELF | IN_ATTRIB;

std::string RootLocation(const AGENT_VECTORS& v, const std::string& root) {
  std::string buffer(256, '\0');
  unsigned long needed = 0;
  int rc = v.GetRootLocation(root.c_str(), buffer.data(), buffer.size(), &needed);
  if (rc == 122 && needed > buffer.size()) {
    buffer.assign(needed, '\0');
    rc = v.GetRootLocation(root.c_str(), buffer.data(), buffer.size(), &needed);
  }
  if (rc != 0) return {};
  return std::string(buffer.c_str());
}

}  // namespace

Watcher::Watcher() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

Watcher::~Watcher() {
  if (fd_ >= 0) close(fd_);
}

platform::Status Watcher::WatchRoots(CAgent& agents) {
  if (fd_ < 0)
    return platform::Status::Error(platform::ErrorFromErrno(errno), std::string("inotify: ") + std::strerror(errno));
  for (const AGENT_ENTRY& agent : agents.entries) {
    if (agent.enabled != 1 || agent.vectors == nullptr || agent.vectors->GetRootLocation == nullptr) continue;
    for (const std::string& root : EnumRoots(agent.type)) {
      std::string location = RootLocation(*agent.vectors, root);
      if (!location.empty()) AddTree(location);
    }
  }
  return platform::Status();
}

void Watcher::AddTree(const std::string& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  Watch(folder);
  auto options = std::filesystem::directory_options::skip_permission_denied;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, options, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      Watch(it->path().string());
  }
}

void Watcher::Watch(const std::string& folder) {
  int wd = inotify_add_watch(fd_, folder.c_str(), kEvents);
  if (wd >= 0) folders_[wd] = folder;
}

bool Watcher::Drain() {
  alignas(inotify_event) char buffer[16384];
  bool any = false;
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return any;
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      any = true;
      // A new folder needs watches of its own (and of what it already holds).
      if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
        auto folder = folders_.find(event->wd);
        if (folder != folders_.end()) AddTree(folder->second + "/" + event->name);
      }
      p += sizeof(inotify_event) + event->len;
    }
  }
}

bool Watcher::WaitForChange(const std::atomic<bool>& stop, int quiet_ms) {
  bool changed = false;
  while (!stop.load()) {
    pollfd pfd{fd_, POLLIN, 0};
    int timeout = changed ? quiet_ms : 250;
    int rc = poll(&pfd, 1, timeout);
    if (rc > 0) {
      changed = Drain() || changed;
    } else if (rc == 0 && changed) {
      return true;
    }
  }
  return false;
}

}  // namespace zeruzovoru
