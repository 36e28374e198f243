// The watching indexer's timing rules.
#include "run_schedule.h"

#include <algorithm>

namespace zeruzovoru {

// A change starts a new waiting batch only when nothing is pending, so first_ keeps the earliest
// waiting change and longest_wait is counted from it, while last_ moves with every change.
void RunSchedule::Changed(Clock::time_point now) {
  if (!pending_) first_ = now;
  pending_ = true;
  last_ = now;
}

void RunSchedule::RunSoon(Clock::time_point now) {
  Changed(now);
  soon_ = true;
}

// With the default timing, changes at 0 s and then every 400 ms never give 500 ms of quiet, so the
// run becomes ready at first_ + 30 s; with soon_ set it is ready at first_ at once.
Clock::time_point RunSchedule::Ready() const {
  if (soon_) return first_;
  return std::min(last_ + timing_.quiet, first_ + timing_.longest_wait);
}

bool RunSchedule::Due(Clock::time_point now) const {
  return pending_ && now >= std::max(Ready(), not_before_);
}

Duration RunSchedule::Until(Clock::time_point now) const {
  if (!pending_) return Duration::max();
  const Clock::time_point at = std::max(Ready(), not_before_);
  return at <= now ? Duration::zero() : std::chrono::ceil<Duration>(at - now);
}

// A failed run leaves the changes pending and waits 1 s, then 2 s, 4 s and so on up to 300 s; a
// good run clears everything and resets the back-off.
Duration RunSchedule::Ran(bool ok, Clock::time_point now) {
  if (ok) {
    pending_ = soon_ = false;
    not_before_ = {};
    retry_ = timing_.first_retry;
    return Duration::zero();
  }
  const Duration wait = retry_;
  not_before_ = now + wait;
  retry_ = std::min(retry_ * 2, timing_.longest_retry);
  return wait;
}

}  // namespace zeruzovoru
