// OrderedPool: items handed in one after another are worked on by a pool of
// threads, and their results come back to the one taker in the same order.
//
// At most window items are in the pool at a time (handed in, not yet
// taken), whatever the number of items over its life: the taker hands in
// the next item only while the pool is not Full. Items that serial(item)
// names all run on the first worker, one after the other, for work that must
// stay on one thread.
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

template <typename In, typename Out>
class OrderedPool {
 public:
  // Starts max(workers, 1) threads; window is raised to the number of
  // threads when smaller. work and serial are called on the workers.
  OrderedPool(unsigned workers, size_t window, std::function<Out(In)> work,
              std::function<bool(const In&)> serial)
      : work_(std::move(work)),
        serial_(std::move(serial)),
        slots_(std::max<size_t>(window, std::max(workers, 1u))) {
    try {
      for (unsigned w = 0; w < std::max(workers, 1u); ++w) threads_.emplace_back([this, w] { Run(w); });
    } catch (...) {
      Close();
      throw;
    }
  }
  // Starts no more items and waits for the ones running; the others are
  // dropped.
  ~OrderedPool() { Close(); }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Whether window items are in the pool: the next may be handed in only
  // after a Take.
  bool Full() {
    std::lock_guard lock(mu_);
    return put_ - taken_ == slots_.size();
  }

  // Hands item in after the ones before it. REQUIRES: !Full().
  void Put(In item) {
    {
      std::lock_guard lock(mu_);
      Slot& slot = slots_[put_ % slots_.size()];
      slot.input.emplace(std::move(item));
      slot.state = State::kWaiting;
      ++put_;
    }
    wake_workers_.notify_all();
  }

  // The result of the oldest item not yet taken, once it is made; work's
  // exception is thrown here. REQUIRES: more Put than Take calls so far.
  Out Take() {
    std::unique_lock lock(mu_);
    Slot& slot = slots_[taken_ % slots_.size()];
    result_ready_.wait(lock, [&] { return slot.state == State::kDone; });
    std::optional<Out> value = std::move(slot.value);
    std::exception_ptr error = std::exchange(slot.error, nullptr);
    slot = Slot{};
    ++taken_;
    lock.unlock();
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }

 private:
  enum class State { kFree, kWaiting, kRunning, kDone };
  struct Slot {
    State state = State::kFree;
    std::optional<In> input;
    std::optional<Out> value;
    std::exception_ptr error;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void Close() {
    {
      std::lock_guard lock(mu_);
      closing_ = true;
    }
    wake_workers_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // The first item in the pool that worker may start; kNone when none.
  size_t NextFor(unsigned worker) const {
    for (size_t i = taken_; i < put_; ++i) {
      const Slot& slot = slots_[i % slots_.size()];
      if (slot.state == State::kWaiting && (worker == 0 || !serial_(*slot.input))) return i;
    }
    return kNone;
  }

  void Run(unsigned worker) {
    std::unique_lock lock(mu_);
    for (;;) {
      size_t item = kNone;
      wake_workers_.wait(lock, [&] { return closing_ || (item = NextFor(worker)) != kNone; });
      if (closing_) return;
      Slot& slot = slots_[item % slots_.size()];
      slot.state = State::kRunning;
      In input = std::move(*slot.input);
      slot.input.reset();
      lock.unlock();
      std::optional<Out> value;
      std::exception_ptr error;
      try {
        value.emplace(work_(std::move(input)));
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

  const std::function<Out(In)> work_;
  const std::function<bool(const In&)> serial_;
  std::mutex mu_;
  std::condition_variable wake_workers_;
  std::condition_variable result_ready_;
  // Item i lives in slots_[i % size] from its Put until its Take.
  std::vector<Slot> slots_;
  size_t put_ = 0;
  size_t taken_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_ORDERED_POOL_H_
