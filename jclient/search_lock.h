// The search lock: re-entrant, with the hold that a successful startSearch
// keeps until endSearch told apart from the calls in progress, so that the
// library can end a search whose thread went away or will not come back.
#ifndef TREVALO_JCLIENT_SEARCH_LOCK_H_
#define TREVALO_JCLIENT_SEARCH_LOCK_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace jclient {

class SearchLock {
 public:
  // Waits until the lock is free or already the caller's; re-entrant.
  void lock();
  void unlock();

  // The caller holds the lock: its current hold outlives the call (the open
  // search of startSearch), until ReleaseKept.
  void Keep();
  // Gives back the kept hold, if the caller's, as an unlock.
  void ReleaseKept();

  // As lock, but when another thread still holds the lock after `wait` and
  // that thread is between calls (only its kept hold remains), the caller
  // takes the lock over; that kept hold is forgotten. Waits on for a call in
  // progress, which ends by itself. True when the lock was taken over.
  bool LockOrTakeOver(std::chrono::milliseconds wait);

  // True when the calling thread holds the lock.
  bool HeldByCaller();
  // Forgets every hold of the calling thread (it is ending).
  void ReleaseAllOfCaller();

 private:
  bool FreeFor(std::thread::id self) const { return depth_ == 0 || owner_ == self; }
  void Take(std::thread::id self);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id owner_;
  unsigned depth_ = 0;  // holds of owner_, the kept one included
  bool kept_ = false;
};

}  // namespace jclient

#endif  // TREVALO_JCLIENT_SEARCH_LOCK_H_
