// Counting the openings, with a wait for each of their two stages.
#include "openings.h"

namespace jclient {

void Openings::Begin() {
  std::lock_guard lock(mu_);
  ++running_;
  ++using_state_;
}

void Openings::LeaveState() {
  std::lock_guard lock(mu_);
  --using_state_;
  changed_.notify_all();
}

void Openings::End(bool failed) {
  std::lock_guard lock(mu_);
  --running_;
  if (failed) ++failed_;
  changed_.notify_all();
}

void Openings::WaitStateFree() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return using_state_ == 0; });
}

int Openings::WaitAll() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return running_ == 0; });
  int failed = failed_;
  failed_ = 0;
  return failed;
}

}  // namespace jclient
