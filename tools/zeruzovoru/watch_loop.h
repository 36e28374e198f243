// The watching indexer: runs when the watched trees change, follows the
// configured roots as they come and go, retries failed runs with a
// back-off, and ends only when stop is set.
#ifndef TREVALO_ZERUZOVORU_WATCH_LOOP_H_
#define TREVALO_ZERUZOVORU_WATCH_LOOP_H_

#include <atomic>
#include <functional>
#include <set>
#include <string>

#include "run_schedule.h"
#include "watcher.h"

namespace zeruzovoru {

struct WatchHooks {
  std::function<std::set<std::string>()> roots;    // the configured root folders
  std::function<bool()> run;                       // one indexing run; false when it failed
  std::function<void(const std::string&)> report;  // a message for people
};

// Watches the roots, runs at once and then after each change, until stop.
void WatchLoop(Watcher& watcher, const WatchTiming& timing, const WatchHooks& hooks,
               const std::atomic<bool>& stop);

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_WATCH_LOOP_H_
