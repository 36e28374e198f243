// When the watching indexer runs: after a change, once things have been
// quiet for a moment, but never later than a bound after the first change
// that waits (a file written without pause must not hold back the others);
// after a failed run, again after a back-off that doubles up to a bound.
#ifndef TREVALO_ZERUZOVORU_RUN_SCHEDULE_H_
#define TREVALO_ZERUZOVORU_RUN_SCHEDULE_H_

#include <chrono>

namespace zeruzovoru {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::milliseconds;

struct WatchTiming {
  Duration quiet{500};              // no further change for this long
  Duration longest_wait{30000};     // from the first change waiting
  Duration first_retry{1000};       // after a failed run; doubled each time
  Duration longest_retry{300000};
  Duration roots_check{5000};       // the configured roots are read again
  Duration unwatched_rescan{600000};  // a full run while some folder goes unwatched
};

class RunSchedule {
 public:
  explicit RunSchedule(const WatchTiming& timing) : timing_(timing), retry_(timing.first_retry) {}

  // Something changed at now.
  void Changed(Clock::time_point now);
  // A run is wanted without waiting for quiet (the first one, rescans).
  void RunSoon(Clock::time_point now);
  bool Due(Clock::time_point now) const;
  // How long until Due may turn true; Duration::max() when nothing waits.
  Duration Until(Clock::time_point now) const;
  // A run ended at now: a good one takes what waited, a failed one keeps
  // it and makes the next run wait for the back-off, which is returned.
  Duration Ran(bool ok, Clock::time_point now);

  bool pending() const { return pending_; }

 private:
  Clock::time_point Ready() const;  // when the waiting changes may run, back-off aside

  WatchTiming timing_;
  bool pending_ = false;
  bool soon_ = false;
  Clock::time_point first_{}, last_{}, not_before_{};
  Duration retry_;
};

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_RUN_SCHEDULE_H_
