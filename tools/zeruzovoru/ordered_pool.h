// OrderedPool: work(0) ... work(count - 1) run on a pool of threads and come
// back to one taker in order of their number.
//
// The taker never waits for more than the window: a worker starts item i
// only once i < taken + window, so at most window results exist at a time
// whatever count is. Items that serial(i) names all run on the first worker,
// one after the other, for work that must stay on one thread.
#ifndef TREVALO_ZERUZOVORU_ORDERED_POOL_H_
#define TREVALO_ZERUZOVORU_ORDERED_POOL_H_

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace zeruzovoru {

template <typename T>
class OrderedPool {
 public:
  // Starts max(workers, 1) threads; window is raised to the number of
  // threads when smaller. work and serial are called on the workers.
  OrderedPool(size_t count, unsigned workers, size_t window, std::function<T(size_t)> work,
              std::function<bool(size_t)> serial)
      : count_(count),
        work_(std::move(work)),
        serial_(std::move(serial)),
        slots_(std::max<size_t>(window, std::max(workers, 1u))) {
    try {
      for (unsigned w = 0; w < std::max(workers, 1u); ++w) threads_.emplace_back([this, w] { Run(w); });
    } catch (...) {
      Close();
      throw;
    }
  }
  // Starts no more items and waits for the ones running.
  ~OrderedPool() { Close(); }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // The next item's result, once it is made; work's exception is thrown
  // here. REQUIRES: fewer than count calls so far.
  T Take() {
    std::unique_lock lock(mu_);
    Slot& slot = slots_[taken_ % slots_.size()];
    result_ready_.wait(lock, [&] { return slot.state == State::kDone; });
    std::optional<T> value = std::move(slot.value);
    std::exception_ptr error = std::exchange(slot.error, nullptr);
    slot = Slot{};
    ++taken_;
    lock.unlock();
    wake_workers_.notify_all();
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }

 private:
  enum class State { kFree, kRunning, kDone };
  struct Slot {
    State state = State::kFree;
    std::optional<T> value;
    std::exception_ptr error;
  };

  void Close() {
    {
      std::lock_guard lock(mu_);
      closing_ = true;
    }
    wake_workers_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // The first item in the window that worker may start; count_ when none.
  size_t NextFor(unsigned worker) const {
    const size_t end = std::min(count_, taken_ + slots_.size());
    for (size_t i = taken_; i < end; ++i)
      if (slots_[i % slots_.size()].state == State::kFree &&
          (worker == 0 || !serial_(i)))
        return i;
    return count_;
  }

  void Run(unsigned worker) {
    std::unique_lock lock(mu_);
    for (;;) {
      size_t item = count_;
      wake_workers_.wait(lock, [&] { return closing_ || (item = NextFor(worker)) != count_; });
      if (closing_) return;
      Slot& slot = slots_[item % slots_.size()];
      slot.state = State::kRunning;
      lock.unlock();
      std::optional<T> value;
      std::exception_ptr error;
      try {
        value.emplace(work_(item));
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      slot.value = std::move(value);
      slot.error = error;
      slot.state = State::kDone;
      if (item == taken_) result_ready_.notify_one();
    }
  }

  const size_t count_;
  const std::function<T(size_t)> work_;
  const std::function<bool(size_t)> serial_;
  std::mutex mu_;
  std::condition_variable wake_workers_;
  std::condition_variable result_ready_;
  // The window: item i lives in slots_[i % size] from its start until taken.
  std::vector<Slot> slots_;
  size_t taken_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_ORDERED_POOL_H_
