// The headless window system: message boxes and the presenter, top-level
// windows visible across the user's processes, per-thread message queues,
// dialogs and property sheets, menus and icons, notification-area icons
// and the help engine.
#ifndef TREVALO_PLATFORM_UI_H_
#define TREVALO_PLATFORM_UI_H_

#include "platform/dialog.h"
#include "platform/dialog_driver.h"
#include "platform/help.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/notify_icon.h"
#include "platform/presenter.h"
#include "platform/property_sheet.h"
#include "platform/ui_types.h"
#include "platform/window.h"

#endif  // TREVALO_PLATFORM_UI_H_
