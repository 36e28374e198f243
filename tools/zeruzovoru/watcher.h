// Watching folder trees for changes (inotify): every folder below the roots
// except hidden ones and the excluded paths (the index, our own log), so
// that nothing the indexer writes itself counts as a change.
#ifndef TREVALO_ZERUZOVORU_WATCHER_H_
#define TREVALO_ZERUZOVORU_WATCHER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct inotify_event;

namespace zeruzovoru {

// The inotify calls, replaceable so that tests can make them fail as a busy
// system does (watch limit reached, no instance left).
struct InotifyCalls {
  int (*init)(int flags);
  int (*add_watch)(int fd, const char* path, uint32_t mask);
  int (*rm_watch)(int fd, int wd);
};
extern const InotifyCalls kSystemInotify;

class Watcher {
 public:
  // Told once about each kind of watch failure (a sentence for people).
  using Report = std::function<void(const std::string&)>;

  explicit Watcher(Report report, const InotifyCalls& calls = kSystemInotify);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // A file or folder whose changes are not the user's; a folder is not
  // watched. Set before SetRoots.
  void Exclude(const std::string& path);
  // Watches the trees of exactly these root folders (a root that is a file,
  // the file itself): new ones are added,
  // dropped ones forgotten, and roots that were missing (not yet created,
  // moved away) are tried again. True when a tree was added or dropped.
  bool SetRoots(const std::set<std::string>& roots);
  // Tries again what could not be watched (a folder refused for the watch
  // limit, the inotify instance itself).
  void Retry();
  // Waits up to timeout_ms for events and takes all that came: true when
  // one of them is a change in the watched trees.
  bool Wait(int timeout_ms);

  // False while some folder (or everything) goes unwatched for a failure.
  bool complete() const { return fd_ >= 0 && !refused_; }
  size_t watched() const { return paths_.size(); }

 private:
  enum Failure { kNoInstance, kLimit, kOther, kFailures };

  void Open();
  // A root may be a file (a mailbox): it is watched itself.
  bool AddTree(const std::string& top, bool root);
  bool Watch(const std::string& folder, bool file_too = false);
  void Forget(const std::string& folder);  // and everything below it
  bool Skipped(const std::string& path) const;
  bool Handle(const inotify_event& event);
  void ReportOnce(Failure failure, const std::string& text);

  Report report_;
  InotifyCalls calls_;
  int fd_ = -1;
  bool refused_ = false;
  bool reported_[kFailures] = {};
  std::vector<std::string> excluded_;
  std::map<std::string, std::string> roots_;  // as configured -> the folder resolved
  std::map<int, std::string> folders_;   // watch descriptor -> folder
  std::map<std::string, int> paths_;     // folder -> watch descriptor
};

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_WATCHER_H_
