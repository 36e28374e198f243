// Stop requests passed on to a child.
#include "signal_forwarder.h"

#include <csignal>
#include <iterator>

namespace trevalo {
namespace {

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_held = 0;

void Forward(int signal) {
  if (g_child > 0) kill(static_cast<pid_t>(g_child), signal);
  else g_held = signal;
}

}  // namespace

SignalForwarder::SignalForwarder() {
  g_child = 0;
  g_held = 0;
  struct sigaction action {};
  action.sa_handler = Forward;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

SignalForwarder::~SignalForwarder() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  g_child = 0;
}

void SignalForwarder::ForwardTo(pid_t child) {
  g_child = child;
  // A signal that came while the child was being started.
  if (const int held = g_held; held != 0) {
    g_held = 0;
    kill(child, held);
  }
}

}  // namespace trevalo
