// The watching indexer's loop.
#include "watch_loop.h"

#include <algorithm>

namespace zeruzovoru {
namespace {

// The longest the loop sleeps before it looks at the stop flag again: a
// signal that lands just before a wait does not interrupt it.
constexpr Duration kStopCheck{250};

std::string Seconds(Duration d) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

void WatchLoop(Watcher& watcher, const WatchTiming& timing, const WatchHooks& hooks,
               const std::atomic<bool>& stop) {
  RunSchedule schedule(timing);
  Clock::time_point now = Clock::now();
  // Watching starts before the first run, so that nothing changed while it
  // runs is missed.
  watcher.SetRoots(hooks.roots());
  schedule.RunSoon(now);
  Clock::time_point roots_due = now + timing.roots_check;
  Clock::time_point last_run = now;
  while (!stop.load()) {
    now = Clock::now();
    if (now >= roots_due) {
      if (watcher.SetRoots(hooks.roots())) schedule.Changed(now);
      roots_due = now + timing.roots_check;
    }
    if (!watcher.complete() && now - last_run >= timing.unwatched_rescan) {
      watcher.Retry();
      schedule.RunSoon(now);
    }
    if (schedule.Due(now)) {
      const bool ok = hooks.run();
      last_run = Clock::now();
      const Duration wait = schedule.Ran(ok, last_run);
      if (!ok && !stop.load()) hooks.report("indexing failed; next try in " + Seconds(wait));
      continue;
    }
    const Duration wait = std::min({schedule.Until(now),
                                    std::chrono::ceil<Duration>(roots_due - now), kStopCheck});
    if (watcher.Wait(static_cast<int>(wait.count()))) schedule.Changed(Clock::now());
  }
}

}  // namespace zeruzovoru
