// What the whole library shares: the resources in use and the dispatcher
// window, once its thread has made it.
#ifndef TREVALO_DISPATCHER_DISPATCHER_STATE_H_
#define TREVALO_DISPATCHER_DISPATCHER_STATE_H_

#include <atomic>

#include "platform/resources.h"
#include "platform/ui_types.h"

namespace ptvdll {

// The built-in tables, replaced first by the language library when the
// dispatcher thread loads one. Changed only before the window exists.
platform::ResourceSource& Resources();

// Null until the dispatcher thread has made its window.
std::atomic<platform::HWND>& DispatcherWindowHandle();

// The dispatcher window's own messages.
// clang-format off
inline constexpr platform::UINT kMsgIconCallback     = 1124;
inline constexpr platform::UINT kMsgRemoveIcon       = 1125;
inline constexpr platform::UINT kMsgConnectionOpened = 1126;
inline constexpr platform::UINT kMsgConnectionClosed = 1127;
// clang-format on

// The caption that names a dispatcher among the user's windows, whatever
// the language of this one.
inline constexpr char kDispatcherCaption[] = "Trevalo Search CD-ROM Toolkit Query Dispatcher";

}  // namespace ptvdll

#endif  // TREVALO_DISPATCHER_DISPATCHER_STATE_H_
