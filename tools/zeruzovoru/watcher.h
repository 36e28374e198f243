// Watching the agents' root folders for changes (inotify), folders below
// them included.
#ifndef TREVALO_ZERUZOVORU_WATCHER_H_
#define TREVALO_ZERUZOVORU_WATCHER_H_

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/status.h"
#include "trvcmn/agent.h"

namespace zeruzovoru {

class Watcher {
 public:
  Watcher();
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Watches the location of every root of the enabled agents that offer one.
  platform::Status WatchRoots(CAgent& agents);
  // Waits until something changed and then stayed quiet for quiet_ms, or
  // until stop is set: true for a change, false for stop.
  bool WaitForChange(const std::atomic<bool>& stop, int quiet_ms);

 private:
  void AddTree(const std::string& folder);
  void Watch(const std::string& folder);
  bool Drain();  // reads pending events; true when any arrived

  int fd_ = -1;
  std::map<int, std::string> folders_;  // watch descriptor -> folder
};

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_WATCHER_H_
