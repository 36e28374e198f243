// System events as broadcasts to this process's top-level windows.
#include "platform/system_events.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_queue.h"
#include "ui_internal.h"

namespace platform {
namespace ui_internal {

void DeliverSystemEventFromPeer(int event) {
  switch (static_cast<SystemEvent>(event)) {
    case SystemEvent::kResumed:
    case SystemEvent::kMediaRemoved:
    case SystemEvent::kShuttingDown:
      std::thread([event] { BroadcastSystemEvent(static_cast<SystemEvent>(event)); }).detach();
      break;
    default: break;  // not an event we know: nothing to deliver
  }
}

}  // namespace ui_internal

void ListenForSystemEvents() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const std::string& absent : ui_internal::StartSystemEventSources()) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, absent.c_str());
    }
  });
}

void BroadcastSystemEvent(SystemEvent event) {
  // The volume record lives on this stack while each window handles it, as
  // a sent message's parameters do.
  DEV_BROADCAST_VOLUME volume;
  volume.dbcv_flags = DBTF_MEDIA;
  for (HWND window : ui_internal::TopLevelWindows()) {
    switch (event) {
      case SystemEvent::kResumed: SendMessage(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0); break;
      case SystemEvent::kMediaRemoved:
        SendMessage(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume));
        break;
      case SystemEvent::kShuttingDown: SendMessage(window, WM_ENDSESSION, 1, 0); break;
    }
  }
}

bool SendSystemEvent(pid_t pid, SystemEvent event) {
  return ui_internal::SendProcessRequest(pid, ui_internal::Request::kSystemEvent, static_cast<int>(event));
}

}  // namespace platform
