// The exported family: the host's door to the dispatcher window.
#include <chrono>
#include <thread>

#include "dispatcher_state.h"
#include "platform/message_queue.h"
#include "ptvdll/ptvdll.h"

namespace {

// The window comes soon after loading; the host may ask before that.
intptr_t SendWhenReady(platform::UINT message) {
  platform::HWND window;
  while ((window = ptvdll::DispatcherWindowHandle().load()) == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return platform::SendMessage(window, message, 0, 0);
}

}  // namespace

void PutUp(void) {}

intptr_t OpenConnection(void) { return SendWhenReady(ptvdll::kMsgConnectionOpened); }

intptr_t CloseConnection(void) { return SendWhenReady(ptvdll::kMsgConnectionClosed); }
