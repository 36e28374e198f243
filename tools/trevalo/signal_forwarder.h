// Passing stop requests on to a program the front end started and waits
// for, so that ending the front end never leaves that program orphaned: it
// gets the same signal, stops cleanly, and the front end reports its end.
#ifndef TREVALO_TREVALO_SIGNAL_FORWARDER_H_
#define TREVALO_TREVALO_SIGNAL_FORWARDER_H_

#include <signal.h>
#include <sys/types.h>

namespace trevalo {

// While it lives, SIGINT, SIGTERM and SIGHUP go to the child named by
// ForwardTo; one that comes before is held and sent then. One at a time.
class SignalForwarder {
 public:
  SignalForwarder();
  ~SignalForwarder();
  SignalForwarder(const SignalForwarder&) = delete;
  SignalForwarder& operator=(const SignalForwarder&) = delete;

  void ForwardTo(pid_t child);

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[3];
};

}  // namespace trevalo

#endif  // TREVALO_TREVALO_SIGNAL_FORWARDER_H_
