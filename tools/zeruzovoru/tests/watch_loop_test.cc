// The watching loop with short timings over a real folder: a file written
// without pause does not hold back another change, and failed runs are
// tried again until one succeeds.
#include "watch_loop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "trvtest/sandbox.h"

namespace zeruzovoru {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Generous: a loaded machine must never fail these tests by slowness.
bool WaitFor(const std::function<bool()>& condition) {
  // Polls every 50 ms up to 600 times, about 30 s in all, and returns the condition's last value,
  // so a condition that turns true on the final check still counts.
  for (int i = 0; i < 600 && !condition(); ++i) std::this_thread::sleep_for(milliseconds(50));
  return condition();
}

// Each test sets hooks_.run, then Start runs WatchLoop on its own thread over the one root folder,
// and TearDown stops and joins it.
class WatchLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = sandbox_.Path("root");
    fs::create_directories(root_);
    // Short timings keep each test to seconds: quiet 200 ms, changes bounded at 1000 ms, retries
    // from 50 ms doubling up to 200 ms.
    timing_.quiet = milliseconds(200);
    timing_.longest_wait = milliseconds(1000);
    timing_.first_retry = milliseconds(50);
    timing_.longest_retry = milliseconds(200);
    hooks_.roots = [this] { return std::set<std::string>{root_}; };
    // Called from the loop thread, hence mu_; tests read reports_ under the same lock.
    hooks_.report = [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(mu_);
      reports_.push_back(text);
    };
  }
  void TearDown() override {
    stop_.store(true);
    // Joins only when Start ran.
    if (loop_.joinable()) loop_.join();
  }
  void Start() {
    loop_ = std::thread([this] {
      Watcher watcher(hooks_.report);
      WatchLoop(watcher, timing_, hooks_, stop_);
    });
  }

  trvtest::Sandbox sandbox_;
  std::string root_;
  WatchTiming timing_;
  WatchHooks hooks_;
  std::atomic<bool> stop_{false};
  std::thread loop_;
  std::mutex mu_;
  std::vector<std::string> reports_;
};

TEST_F(WatchLoopTest, ContinuousWriterDoesNotStarveAnotherChange) {
  std::atomic<int> runs{0};
  std::atomic<bool> seen{false};
  hooks_.run = [&] {
    ++runs;
    if (fs::exists(root_ + "/other.txt")) seen.store(true);
    return true;
  };
  Start();
  // The first run is due at once; waiting for it puts the writer's changes after it.
  ASSERT_TRUE(WaitFor([&] { return runs.load() == 1; }));

  std::atomic<bool> writing{true};
  // A write every 20 ms never leaves the 200 ms quiet period, so only the 1000 ms bound lets a run
  // see other.txt.
  std::thread writer([&] {
    std::ofstream busy(root_ + "/busy.log");
    while (writing.load()) {
      busy << "line" << std::endl;
      std::this_thread::sleep_for(milliseconds(20));
    }
  });
  std::this_thread::sleep_for(milliseconds(100));
  std::ofstream(root_ + "/other.txt") << "text";
  const bool indexed_while_writing = WaitFor([&] { return seen.load(); });
  writing.store(false);
  writer.join();
  EXPECT_TRUE(indexed_while_writing);
}

TEST_F(WatchLoopTest, FailedRunIsTriedAgainUntilItSucceeds) {
  std::atomic<int> runs{0};
  // Runs 1 to 3 fail and the fourth succeeds, after back-offs of 50, 100 and 200 ms.
  hooks_.run = [&] { return ++runs > 3; };
  Start();
  ASSERT_TRUE(WaitFor([&] { return runs.load() == 4; }));
  // Joining before counting keeps later loop work from racing the checks.
  stop_.store(true);
  loop_.join();
  EXPECT_EQ(runs.load(), 4);
  std::lock_guard<std::mutex> lock(mu_);
  // One report for each failed run, none for the success.
  ASSERT_EQ(reports_.size(), 3u);
  for (const std::string& report : reports_) EXPECT_EQ(report.rfind("indexing failed; next try in ", 0), 0u);
}

}  // namespace
}  // namespace zeruzovoru
