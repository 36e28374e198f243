/*
 * Shows a help topic in one of two ways. When a shown dialog owns the target, it appears as a
 * popover attached to the target widget. Otherwise it appears as a small non-resizable window of
 * its own. Both use the same wrapped label.
 */
#include "dialog_window.h"
#include "popups.h"
#include "widgets.h"

namespace platform::gtk {

namespace {

// Returning true stops the key here, after the fallback window is destroyed.
gboolean OnEscape(GtkWidget* window, GVariant*, gpointer) {
  gtk_window_destroy(GTK_WINDOW(window));
  return true;
}

// The label wraps at about 50 characters, aligns left and has 8 px margins on all sides.
GtkWidget* TopicLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(Utf8(text).c_str());
  gtk_label_set_wrap(GTK_LABEL(label), true);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  for (auto set : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                   gtk_widget_set_margin_end}) {
    set(label, 8);
  }
  Mark(label, "text", -1);
  return label;
}

}  // namespace

void ShowHelpPopup(HWND dialog, int id, const std::string& text) {
  if (GtkWidget* anchor = DialogWidget(dialog, id)) {
    GtkWidget* popover = gtk_popover_new();
    gtk_popover_set_child(GTK_POPOVER(popover), TopicLabel(text));
    gtk_widget_set_parent(popover, anchor);
    // A closed pop-up is done with: it goes when the loop is next free.
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) {
                       // The popover stays parented to its anchor until it is unparented.
                       // Unparenting from an idle source, rather than while the "closed" signal is
                       // still being emitted, removes it once that emission is over.
                       g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer w) {
                         gtk_widget_unparent(GTK_WIDGET(w));
                         return G_SOURCE_REMOVE;
                       }, p, nullptr);
                     }),
                     nullptr);
    gtk_popover_popup(GTK_POPOVER(popover));
    return;
  }
  // No window of ours to point into (help asked outside a dialog).
  GtkWindow* window = NewWindow();
  gtk_window_set_title(window, "Help");
  gtk_window_set_resizable(window, false);
  gtk_window_set_child(window, TopicLabel(text));
  OnEscapeKey(window, OnEscape, nullptr);
  gtk_window_present(window);
}

}  // namespace platform::gtk
