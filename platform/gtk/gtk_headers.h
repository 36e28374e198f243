// GTK, always after the platform's types: GLib's TRUE and FALSE are macros
// that would rewrite the platform's constants of the same names.
#ifndef TREVALO_PLATFORM_GTK_GTK_HEADERS_H_
#define TREVALO_PLATFORM_GTK_GTK_HEADERS_H_

#include "platform/ui_types.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#endif  // TREVALO_PLATFORM_GTK_GTK_HEADERS_H_
