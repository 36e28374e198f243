// The watching indexer's timing: quiet period, a bound for a change that
// keeps being followed by others, back-off after failures.
#include "run_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace zeruzovoru {
namespace {

using std::chrono::milliseconds;

const Clock::time_point kStart{};

Clock::time_point At(int ms) { return kStart + milliseconds(ms); }

WatchTiming Timing() {
  WatchTiming t;
  t.quiet = milliseconds(500);
  t.longest_wait = milliseconds(30000);
  t.first_retry = milliseconds(1000);
  t.longest_retry = milliseconds(5000);
  return t;
}

// The first moment (ms, stepping by 1) at which a run is due.
int FirstDue(const RunSchedule& schedule, int from, int to) {
  for (int ms = from; ms <= to; ++ms)
    if (schedule.Due(At(ms))) return ms;
  return -1;
}

TEST(RunScheduleTest, ChangesRunAfterQuietButNeverLaterThanTheLongestWait) {
  struct Case {
    const char* name;
    std::vector<int> changes;  // ms
    int due;
  } cases[] = {
      {"one change", {0}, 500},
      {"a burst settles", {0, 100, 200, 300}, 800},
      // A file written every 100 ms never leaves a quiet half second.
      {"continuous writes", [] {
         std::vector<int> v;
         for (int ms = 0; ms <= 60000; ms += 100) v.push_back(ms);
         return v;
       }(), 30000},
  };
  for (const Case& c : cases) {
    RunSchedule schedule(Timing());
    EXPECT_FALSE(schedule.Due(At(0))) << c.name;
    int due = -1;
    for (size_t i = 0; i < c.changes.size() && due < 0; ++i) {
      int next = i + 1 < c.changes.size() ? c.changes[i + 1] - 1 : c.changes[i] + 60000;
      schedule.Changed(At(c.changes[i]));
      due = FirstDue(schedule, c.changes[i], next);
    }
    EXPECT_EQ(due, c.due) << c.name;
    EXPECT_EQ(schedule.Until(At(0)), milliseconds(c.due)) << c.name;
  }
}

TEST(RunScheduleTest, AfterARunOnlyNewChangesWait) {
  RunSchedule schedule(Timing());
  schedule.RunSoon(At(0));
  EXPECT_TRUE(schedule.Due(At(0)));
  EXPECT_EQ(schedule.Ran(true, At(100)), milliseconds(0));
  EXPECT_FALSE(schedule.pending());
  EXPECT_EQ(schedule.Until(At(100)), milliseconds::max());
  // The longest wait counts from the first change after the run.
  for (int ms = 40000; ms < 40000 + 29999; ms += 100) schedule.Changed(At(ms));
  EXPECT_FALSE(schedule.Due(At(69999)));
  EXPECT_TRUE(schedule.Due(At(70000)));
}

TEST(RunScheduleTest, FailedRunsBackOffDoublingToTheBoundAndSuccessResets) {
  RunSchedule schedule(Timing());
  schedule.RunSoon(At(0));
  int now = 0;
  std::vector<int> waits;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(schedule.Due(At(now)));
    auto wait = static_cast<int>(schedule.Ran(false, At(now)).count());
    waits.push_back(wait);
    // What waits is kept, and the next try waits for the back-off even
    // though the changes are long settled.
    EXPECT_TRUE(schedule.pending());
    EXPECT_FALSE(schedule.Due(At(now + wait - 1)));
    now += wait;
  }
  EXPECT_EQ(waits, (std::vector<int>{1000, 2000, 4000, 5000, 5000}));
  schedule.Ran(true, At(now));
  schedule.Changed(At(now));
  EXPECT_TRUE(schedule.Due(At(now + 500)));
  EXPECT_EQ(schedule.Ran(false, At(now + 500)), milliseconds(1000));
}

}  // namespace
}  // namespace zeruzovoru
