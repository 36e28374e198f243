/*
 * Shows a pop-up menu as an undecorated window. It has one flat button per command line, dimmed
 * headings for submenus and separators. The Menu record is attached to its window and deleted with
 * it. Clicks, Escape and close requests all go through Menu::Answer, which hands out one command
 * and then destroys the window.
 */
#include <memory>

#include "popups.h"
#include "widgets.h"

namespace platform::gtk {

namespace {

struct Menu {
  GtkWindow* window = nullptr;
  std::function<void(uint32_t)> answer;

  // The callback is moved out and cleared before it runs, so any later call returns at once.
  // Destroying the window frees this Menu through the window data, so nothing may touch it
  // afterwards.
  void Answer(uint32_t command) {
    if (!answer) return;
    auto done = std::move(answer);
    answer = nullptr;
    done(command);
    gtk_window_destroy(window);
  }
};

void OnItem(GtkButton* button, gpointer data) {
  // The command was stored on the button as a pointer-sized integer when the item was built.
  static_cast<Menu*>(data)->Answer(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "trevalo-command")));
}

gboolean OnEscape(GtkWidget*, GVariant*, gpointer data) {
  static_cast<Menu*>(data)->Answer(0);
  return true;
}

gboolean OnCloseRequest(GtkWindow*, gpointer data) {
  static_cast<Menu*>(data)->Answer(0);
  // Returning true keeps GTK from closing the window itself. The window goes through Answer's
  // destroy instead.
  return true;
}

}  // namespace

void ShowMenuWindow(const MenuRequest& request, std::function<void(uint32_t)> answer) {
  auto* menu = new Menu{NewWindow(), std::move(answer)};
  GtkWidget* window = GTK_WIDGET(menu->window);
  g_object_set_data_full(G_OBJECT(window), "trevalo-menu", menu, [](gpointer p) { delete static_cast<Menu*>(p); });
  gtk_widget_add_css_class(window, "menu");
  gtk_window_set_title(menu->window, "Menu");
  gtk_window_set_decorated(menu->window, false);
  gtk_window_set_resizable(menu->window, false);
  GtkWidget* items = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  for (const MenuLine& line : request.lines) {
    GtkWidget* item;
    if (line.flags & MF_SEPARATOR) {
      item = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    } else if (line.flags & MF_POPUP) {
      item = gtk_label_new_with_mnemonic(Mnemonic(line.text).c_str());
      gtk_label_set_xalign(GTK_LABEL(item), 0);
      gtk_widget_add_css_class(item, "dim-label");
      Mark(item, "text", -1);
    } else {
      std::string text = (line.flags & MF_CHECKED ? "\u2713 " : "") + Mnemonic(line.text);
      item = gtk_button_new_with_mnemonic(text.c_str());
      gtk_button_set_has_frame(GTK_BUTTON(item), false);
      gtk_widget_set_halign(gtk_button_get_child(GTK_BUTTON(item)), GTK_ALIGN_START);
      // Command 0 is the answer for no choice, so an item with command 0 is disabled, like grayed
      // or disabled items.
      gtk_widget_set_sensitive(item, !(line.flags & (MF_GRAYED | MF_DISABLED)) && line.command != 0);
      if (line.flags & MFS_DEFAULT) gtk_widget_add_css_class(item, "default");
      g_object_set_data(G_OBJECT(item), "trevalo-command", GUINT_TO_POINTER(line.command));
      g_signal_connect(item, "clicked", G_CALLBACK(OnItem), menu);
      Mark(item, "menuitem", int(line.command));
    }
    // Indent grows 12 px per level, so an item at depth 2 starts 24 px in.
    gtk_widget_set_margin_start(item, 12 * line.depth);
    gtk_box_append(GTK_BOX(items), item);
  }
  gtk_window_set_child(menu->window, items);
  OnEscapeKey(menu->window, OnEscape, menu);
  g_signal_connect(window, "close-request", G_CALLBACK(OnCloseRequest), menu);
  gtk_window_present(menu->window);
}

}  // namespace platform::gtk
