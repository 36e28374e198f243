/*
 * Shows a modal message box and delivers one button id through its callback. The Box record is
 * attached to the window and freed with it. Buttons, Escape and the close box all go through
 * Box::Answer, which answers once and then destroys the window. Escape and the close box answer
 * only when EscapeAnswer found a Cancel, or OK as the sole button.
 */
#include <memory>

#include "dialog_window.h"
#include "platform/message_box.h"
#include "popups.h"
#include "widgets.h"

namespace platform::gtk {

namespace {

const char* IconName(uint32_t flags) {
  // Only the icon bits of the flags are looked at. Values without a case get no icon.
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return "dialog-error";
    case MB_ICONQUESTION: return "dialog-question";
    case MB_ICONWARNING: return "dialog-warning";
    case MB_ICONINFORMATION: return "dialog-information";
    default: return nullptr;
  }
}

// The answer of a box, given once; the window goes with it.
struct Box {
  GtkWindow* window = nullptr;
  std::function<void(int)> answer;
  int escape = 0;  // the answer Escape gives, 0 for none

  void Answer(int id) {
    if (!answer) return;
    auto done = std::move(answer);
    answer = nullptr;
    done(id);
    gtk_window_destroy(window);
  }
};

// Examples: OK/Cancel gives IDCANCEL, OK alone gives IDOK, Yes/No gives 0. With 0, Escape and the
// close box do nothing.
int EscapeAnswer(uint32_t flags) {
  int answer = 0;
  for (const MessageBoxButton& b : MessageBoxButtons(flags)) {
    if (b.id == IDCANCEL) return IDCANCEL;
    if (b.id == IDOK) answer = IDOK;
  }
  return MessageBoxButtons(flags).size() == 1 ? answer : 0;
}

void OnButton(GtkButton* button, gpointer data) {
  static_cast<Box*>(data)->Answer(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "trevalo-answer")));
}

gboolean OnEscape(GtkWidget*, GVariant*, gpointer data) {
  auto* box = static_cast<Box*>(data);
  // Returns true even when there is no escape answer, so the key goes no further.
  if (box->escape != 0) box->Answer(box->escape);
  return true;
}

gboolean OnCloseRequest(GtkWindow*, gpointer data) {
  OnEscape(nullptr, nullptr, data);
  return true;  // destroyed by Answer, if at all
}

}  // namespace

void ShowMessageBoxWindow(const MessageBoxRequest& request, std::function<void(int)> answer) {
  // The escape answer is worked out up front because the window's close box depends on it.
  auto* box = new Box{NewWindow(), std::move(answer), EscapeAnswer(request.flags)};
  GtkWidget* window = GTK_WIDGET(box->window);
  g_object_set_data_full(G_OBJECT(window), "trevalo-box", box, [](gpointer p) { delete static_cast<Box*>(p); });
  gtk_window_set_title(box->window, Utf8(request.caption).c_str());
  gtk_window_set_modal(box->window, true);
  // Over its owner's window, holding back that one (and only that one).
  if (GtkWidget* owner = DialogWidget(request.owner, -1)) {
    GtkWindow* top = GTK_WINDOW(gtk_widget_get_root(owner));
    gtk_window_set_transient_for(box->window, top);
    gtk_window_group_add_window(gtk_window_get_group(top), box->window);
  }
  gtk_window_set_resizable(box->window, false);
  // With no escape answer the close box is hidden, since its close request would not answer
  // anyway.
  gtk_window_set_deletable(box->window, box->escape != 0);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  for (auto set : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                   gtk_widget_set_margin_end}) {
    set(content, 12);
  }
  GtkWidget* message = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  if (const char* icon = IconName(request.flags)) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon);
    gtk_image_set_pixel_size(GTK_IMAGE(image), 32);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    Mark(image, "icon", -1);
    gtk_box_append(GTK_BOX(message), image);
  }
  GtkWidget* text = gtk_label_new(Utf8(request.text).c_str());
  gtk_label_set_wrap(GTK_LABEL(text), true);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  Mark(text, "text", -1);
  gtk_box_append(GTK_BOX(message), text);
  gtk_box_append(GTK_BOX(content), message);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
  // When no button has the default id, default_button stays null. The window then has no default
  // widget and no button takes focus.
  int default_id = MessageBoxDefault(request.flags);
  GtkWidget* default_button = nullptr;
  for (const MessageBoxButton& b : MessageBoxButtons(request.flags)) {
    GtkWidget* button = gtk_button_new_with_label(b.label);
    // Buttons are at least 75 px wide, with their natural height.
    gtk_widget_set_size_request(button, 75, -1);
    g_object_set_data(G_OBJECT(button), "trevalo-answer", GINT_TO_POINTER(b.id));
    g_signal_connect(button, "clicked", G_CALLBACK(OnButton), box);
    Mark(button, "button", b.id);
    if (b.id == default_id) {
      default_button = button;
      gtk_widget_add_css_class(button, "default");
    }
    gtk_box_append(GTK_BOX(buttons), button);
  }
  gtk_box_append(GTK_BOX(content), buttons);
  gtk_window_set_child(box->window, content);
  gtk_window_set_default_widget(box->window, default_button);

  OnEscapeKey(box->window, OnEscape, box);
  g_signal_connect(window, "close-request", G_CALLBACK(OnCloseRequest), box);
  gtk_window_present(box->window);
  // Focus is taken only after the window is presented.
  if (default_button) gtk_widget_grab_focus(default_button);
}

}  // namespace platform::gtk
