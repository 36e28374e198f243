// The system's power, media and session events, delivered to this
// process's top-level windows as the broadcast messages programs expect:
//
//   resumed from suspension     WM_POWERBROADCAST, wParam PBT_APMRESUMESUSPEND
//   a removable medium removed  WM_DEVICECHANGE, wParam DBT_DEVICEREMOVECOMPLETE,
//                               lParam a DEV_BROADCAST_VOLUME with DBTF_MEDIA
//                               (no drive letters here: dbcv_unitmask is 0)
//   the system shuts down       WM_ENDSESSION, wParam 1
//
// The sources are the login manager's signals on the system bus
// (PrepareForSleep false: resumed; PrepareForShutdown true: shutting down;
// only from the login manager's own bus name), and udev: a block device of
// removable media going away, or its medium taken out (the device's size
// falls to 0). The system bus is the one $DBUS_SYSTEM_BUS_ADDRESS names, as
// for every client of the bus, else the standard one.
#ifndef TREVALO_PLATFORM_SYSTEM_EVENTS_H_
#define TREVALO_PLATFORM_SYSTEM_EVENTS_H_

#include <sys/types.h>

#include <cstdint>

#include "platform/ui_types.h"

namespace platform {

// clang-format off
// The original platform's numbers, which programs test.
inline constexpr WPARAM PBT_APMRESUMESUSPEND     = 0x0007;
inline constexpr WPARAM DBT_DEVICEREMOVEPENDING  = 0x8003;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr uint32_t DBT_DEVTYP_VOLUME      = 0x0002;
inline constexpr uint16_t DBTF_MEDIA             = 0x0001;
// clang-format on

// What every WM_DEVICECHANGE lParam starts with.
struct DEV_BROADCAST_HDR {
  uint32_t dbch_size;
  uint32_t dbch_devicetype;
  uint32_t dbch_reserved;
};

struct DEV_BROADCAST_VOLUME {
  uint32_t dbcv_size = sizeof(DEV_BROADCAST_VOLUME);
  uint32_t dbcv_devicetype = DBT_DEVTYP_VOLUME;
  uint32_t dbcv_reserved = 0;
  uint32_t dbcv_unitmask = 0;
  uint16_t dbcv_flags = 0;
};

enum class SystemEvent : uint32_t {
  kResumed = 1,
  kMediaRemoved = 2,
  kShuttingDown = 3,
};

// Starts listening to the sources for this process; later calls do nothing.
// Returns once every source that is there listens. A source that is not
// there (no system bus, no udev in a container) is left out and said once
// on standard error; nothing else is told.
void ListenForSystemEvents();

// Sends the event's message to each top-level window of this process in
// turn, waiting until each has handled it.
void BroadcastSystemEvent(SystemEvent event);

// Delivers the event to another process of this user that has windows, as
// if one of its sources had reported it (for tests, and for tools that stand
// in for a source). False when that process cannot be reached.
bool SendSystemEvent(pid_t pid, SystemEvent event);

}  // namespace platform

#endif  // TREVALO_PLATFORM_SYSTEM_EVENTS_H_
