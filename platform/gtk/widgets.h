// What every window of the desktop presenter shares: CP1252 texts as GTK
// shows them, the marks that let a window be read back (tests,
// screenshots), and the look of dialog controls.
#ifndef TREVALO_PLATFORM_GTK_WIDGETS_H_
#define TREVALO_PLATFORM_GTK_WIDGETS_H_

#include "gtk_headers.h"

#include <string>
#include <string_view>

#include "platform/desktop_presenter.h"

namespace platform::gtk {

// UTF-8 for GTK from the dialogs' CP1252.
std::string Utf8(std::string_view cp1252);
// "&Save" as GTK's mnemonic "_Save" ("&&" is a literal '&', '_' doubled).
std::string Mnemonic(std::string_view cp1252);

// Marks widget as a control a person sees: kind as in ShownControl.
void Mark(GtkWidget* widget, const char* kind, int id);
// The controls of a window in drawing order, from their marks.
ShownWindow Describe(GtkWindow* window);
// The newest shown window of the presenter with that title; null when none.
GtkWindow* FindWindow(std::string_view title);

// A new top-level window of the presenter, in a window group of its own:
// a modal one holds back only itself (the platform disables its owner),
// not every other window of the process.
GtkWindow* NewWindow();

// Runs action(window, nullptr, data) when Escape is pressed in window.
void OnEscapeKey(GtkWindow* window, GtkShortcutFunc action, gpointer data);

}  // namespace platform::gtk

#endif  // TREVALO_PLATFORM_GTK_WIDGETS_H_
