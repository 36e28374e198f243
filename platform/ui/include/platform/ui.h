// The headless window system: message boxes and the presenter, top-level
// windows visible across the user's processes, per-thread message queues.
#ifndef TREVALO_PLATFORM_UI_H_
#define TREVALO_PLATFORM_UI_H_

#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "platform/ui_types.h"
#include "platform/window.h"

#endif  // TREVALO_PLATFORM_UI_H_
