// The search lock.
#include "search_lock.h"

namespace jclient {

// Called with mutex_ held, after FreeFor has shown the lock to be free or already the caller's.
void SearchLock::Take(std::thread::id self) {
  owner_ = self;
  ++depth_;
}

void SearchLock::lock() {
  std::thread::id self = std::this_thread::get_id();
  std::unique_lock guard(mutex_);
  changed_.wait(guard, [&] { return FreeFor(self); });
  Take(self);
}

void SearchLock::unlock() {
  std::lock_guard guard(mutex_);
  // An unlock by a thread that does not hold the lock, or of a free lock, changes nothing.
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
  // The last release also clears the kept mark, so a later fresh hold is not taken for a kept one.
  if (--depth_ == 0) kept_ = false;
  changed_.notify_all();
}

void SearchLock::Keep() {
  std::lock_guard guard(mutex_);
  if (depth_ > 0 && owner_ == std::this_thread::get_id()) kept_ = true;
}

// The check and the clearing happen under mutex_, but unlock takes mutex_ itself. It is therefore
// called only after the guard is gone, because std::mutex is not re-entrant.
void SearchLock::ReleaseKept() {
  bool mine;
  {
    std::lock_guard guard(mutex_);
    mine = kept_ && depth_ > 0 && owner_ == std::this_thread::get_id();
    if (mine) kept_ = false;
  }
  if (mine) unlock();
}

bool SearchLock::LockOrTakeOver(std::chrono::milliseconds wait) {
  std::thread::id self = std::this_thread::get_id();
  std::unique_lock guard(mutex_);
  // A caller that gets the lock within the wait takes it normally, nesting on its own hold, and
  // false means no takeover.
  if (changed_.wait_for(guard, wait, [&] { return FreeFor(self); })) {
    Take(self);
    return false;
  }
  // depth_ == 1 with the kept hold: the holder is in no call of ours.
  changed_.wait(guard, [&] { return FreeFor(self) || (kept_ && depth_ == 1); });
  if (FreeFor(self)) {
    Take(self);
    return false;
  }
  // The caller replaces the old owner with a single hold of its own. The old kept hold is dropped
  // rather than released, so no waiter is notified here.
  owner_ = self;
  depth_ = 1;
  kept_ = false;
  return true;
}

bool SearchLock::HeldByCaller() {
  std::lock_guard guard(mutex_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

void SearchLock::ReleaseAllOfCaller() {
  std::lock_guard guard(mutex_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
  depth_ = 0;
  kept_ = false;
  changed_.notify_all();
}

}  // namespace jclient
