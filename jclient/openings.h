// The document openings runApp has started and not yet seen end. An opening
// uses the library's state (agent table, resources) while it reads the
// document and while it shows a message; afterwards it only waits for its
// viewer. jclientDeInit waits for the first part, waitForOpenings for all.
#ifndef TREVALO_JCLIENT_OPENINGS_H_
#define TREVALO_JCLIENT_OPENINGS_H_

#include <condition_variable>
#include <mutex>

namespace jclient {

class Openings {
 public:
  // A new opening, using the library's state from now on.
  void Begin();
  // The opening no longer uses the library's state.
  void LeaveState();
  // The opening ended (after LeaveState, or instead of it); failed when it
  // told the user of a problem or its viewer did.
  void End(bool failed);

  // Returns once no opening uses the library's state.
  void WaitStateFree();
  // Returns once every opening ended, with how many of those that ended
  // since the last call failed.
  int WaitAll();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int running_ = 0;
  int using_state_ = 0;
  int failed_ = 0;
};

}  // namespace jclient

#endif  // TREVALO_JCLIENT_OPENINGS_H_
