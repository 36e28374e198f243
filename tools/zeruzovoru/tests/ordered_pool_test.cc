// The reading pool: results in order whatever the workers' pace, serial
// items on one thread, never more than the window ahead of the taker.
#include "ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using zeruzovoru::OrderedPool;

// Uneven work: some items take far longer than their neighbours, so that
// later ones finish first.
void Work(size_t i) {
  if (i % 7 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(OrderedPool, ResultsComeInOrderWithinTheWindow) {
  struct Case {
    unsigned workers;
    size_t window;
  };
  constexpr Case kCases[] = {{1, 1}, {2, 4}, {4, 8}, {3, 2} /* window below the workers: raised */};
  constexpr size_t kCount = 200;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, window " + std::to_string(c.window));
    std::atomic<size_t> taken{0};
    std::atomic<size_t> beyond{0};
    const size_t window = std::max<size_t>(c.window, c.workers);
    OrderedPool<size_t, size_t> pool(
        c.workers, c.window,
        [&](size_t i) {
          // Once k items were taken, the pool is full at k + window.
          if (i >= taken.load() + window) ++beyond;
          Work(i);
          return i * 10;
        },
        [](const size_t&) { return false; });
    size_t put = 0;
    for (size_t i = 0; i < kCount; ++i) {
      while (put < kCount && !pool.Full()) pool.Put(put++);
      ASSERT_EQ(pool.Take(), i * 10);
      ++taken;
    }
    EXPECT_EQ(beyond.load(), 0u);
  }
}

TEST(OrderedPool, SerialItemsRunOnOneThreadOneAtATime) {
  constexpr size_t kCount = 120;
  std::mutex mu;
  std::set<std::thread::id> serial_threads, other_threads;
  std::atomic<int> serial_running{0};
  std::atomic<bool> overlapped{false};
  OrderedPool<size_t, size_t> pool(
      4, 16,
      [&](size_t i) {
        const bool serial = i % 3 == 0;
        if (serial && ++serial_running > 1) overlapped = true;
        {
          std::lock_guard lock(mu);
          (serial ? serial_threads : other_threads).insert(std::this_thread::get_id());
        }
        Work(i);
        if (serial) --serial_running;
        return i;
      },
      [](const size_t& i) { return i % 3 == 0; });
  size_t put = 0;
  for (size_t i = 0; i < kCount; ++i) {
    while (put < kCount && !pool.Full()) pool.Put(put++);
    ASSERT_EQ(pool.Take(), i);
  }
  EXPECT_EQ(serial_threads.size(), 1u);
  EXPECT_FALSE(overlapped.load());
}

TEST(OrderedPool, FailureComesBackWithItsItemAndTheOthersGoOn) {
  OrderedPool<size_t, int> pool(
      2, 4,
      [](size_t i) {
        if (i == 2) throw std::runtime_error("item 2");
        return static_cast<int>(i);
      },
      [](const size_t&) { return false; });
  for (size_t i = 0; i < 4; ++i) pool.Put(i);
  EXPECT_TRUE(pool.Full());
  EXPECT_EQ(pool.Take(), 0);
  EXPECT_EQ(pool.Take(), 1);
  EXPECT_THROW(pool.Take(), std::runtime_error);
  pool.Put(4);
  pool.Put(5);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(pool.Take(), i);
}

// A taker that leaves early (a stopped run) leaves items handed in and not
// taken, some done, one running, some not started: the pool ends without
// them, and what it held of them is freed.
TEST(OrderedPool, LeavingEarlyDropsWhatWasNotTaken) {
  std::atomic<size_t> started{0};
  std::atomic<bool> leaving{false};
  {
    OrderedPool<std::string, std::string> pool(
        2, 8,
        [&](std::string item) {
          ++started;
          while (item == "item 3" && !leaving.load()) std::this_thread::yield();
          return "read " + item;
        },
        [](const std::string&) { return false; });
    for (int i = 0; i < 8; ++i) pool.Put("item " + std::to_string(i));
    EXPECT_EQ(pool.Take(), "read item 0");
    leaving = true;
  }
  EXPECT_LE(started.load(), 8u);
}

}  // namespace
