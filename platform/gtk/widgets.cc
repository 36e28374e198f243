/*
 * Tags GTK widgets with the kind and id of the control they stand for, and reads a window back as
 * a ShownWindow. Describe walks the widget tree depth first and collects each visible tagged
 * widget with its text, state and bounds. NewWindow gives every window the trevalo style class and
 * a window group of its own, and on its first call installs the style sheet for the display;
 * FindWindow matches only windows with that class. Mnemonic turns ampersand markers into GTK
 * underscores and Walk takes them out again, so read text has no marker.
 */
#include "widgets.h"

#include "platform/codepage.h"

namespace platform::gtk {

namespace {

// Object-data keys that Mark sets and Walk reads; a widget without a kind is left out of the read
// window, though its children are still walked.
constexpr const char* kKindKey = "trevalo-kind";
constexpr const char* kIdKey = "trevalo-id";

// Controls sized in dialog units leave no room for the theme's padding.
constexpr const char* kStyle = R"(
window.trevalo button { padding: 0 4px; min-height: 0; min-width: 0; }
window.trevalo entry { padding: 0 3px; min-height: 0; }
window.trevalo checkbutton { padding: 0; min-height: 0; }
window.trevalo check, window.trevalo radio { margin: 0 4px 0 0; padding: 0; min-width: 12px; min-height: 12px; }
window.trevalo list row { padding: 0 2px; min-height: 0; }
window.trevalo frame > border { border-radius: 0; }
window.trevalo button.tab { border-radius: 3px 3px 0 0; border-bottom-width: 0; }
window.trevalo button.tab:checked { background: @theme_base_color; }
window.trevalo.menu button { padding: 2px 12px; }
window.trevalo.menu button.default label { font-weight: bold; }
)";

// Labels and editables come first; a button, check button or frame without a label, or a widget of
// any other type, gives an empty string.
std::string TextOf(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_EDITABLE(widget)) return gtk_editable_get_text(GTK_EDITABLE(widget));
  if (GTK_IS_BUTTON(widget)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    if (label) return label;
  }
  if (GTK_IS_CHECK_BUTTON(widget)) {
    const char* label = gtk_check_button_get_label(GTK_CHECK_BUTTON(widget));
    if (label) return label;
  }
  if (GTK_IS_FRAME(widget)) {
    const char* label = gtk_frame_get_label(GTK_FRAME(widget));
    if (label) return label;
  }
  return "";
}

// A hidden widget is skipped together with its whole subtree, so controls inside a hidden tab page
// are not reported.
void Walk(GtkWidget* widget, GtkWidget* root, ShownWindow* out) {
  if (!gtk_widget_get_visible(widget)) return;
  if (const char* kind = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kKindKey))) {
    ShownControl c;
    c.id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kIdKey));
    c.kind = kind;
    c.text = TextOf(widget);
    // Mnemonic labels show without their marker.
    bool underline = (GTK_IS_BUTTON(widget) && gtk_button_get_use_underline(GTK_BUTTON(widget))) ||
                     (GTK_IS_CHECK_BUTTON(widget) && gtk_check_button_get_use_underline(GTK_CHECK_BUTTON(widget)));
    std::string shown;
    // Example: "_Remember me" becomes "Remember me", "a__b" becomes "a_b", and a lone trailing
    // underscore is dropped; text from widgets without use-underline is kept as it is.
    for (size_t i = 0; i < c.text.size(); ++i) {
      if (c.text[i] == '_' && underline) {
        if (i + 1 < c.text.size() && c.text[i + 1] == '_') shown += c.text[++i];
        continue;
      }
      shown += c.text[i];
    }
    c.text = shown;
    c.enabled = gtk_widget_is_sensitive(widget);
    if (GTK_IS_CHECK_BUTTON(widget)) c.checked = gtk_check_button_get_active(GTK_CHECK_BUTTON(widget));
    if (GTK_IS_TOGGLE_BUTTON(widget)) c.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
    // The default button is recognized only by its "default" CSS class, which is also what the
    // menu style sheet makes bold.
    c.is_default = gtk_widget_has_css_class(widget, "default");
    graphene_rect_t bounds;
    double sx = 0, sy = 0;
    // The surface transform adds the offset of the window's content inside its surface, so
    // positions are in surface coordinates, which the tests hand to xdotool relative to the X
    // window.
    gtk_native_get_surface_transform(gtk_widget_get_native(widget), &sx, &sy);
    // When the bounds cannot be computed, the position and size keep the values ShownControl
    // starts with.
    if (gtk_widget_compute_bounds(widget, root, &bounds)) {
      c.x = int(bounds.origin.x + sx);
      c.y = int(bounds.origin.y + sy);
      c.cx = int(bounds.size.width);
      c.cy = int(bounds.size.height);
    }
    out->controls.push_back(std::move(c));
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    Walk(child, root, out);
  }
}

}  // namespace

std::string Utf8(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }

// Example: "&Name:" gives "_Name:", "&&" gives a single "&", a literal "_" is doubled so GTK shows
// it, and a trailing "&" with nothing after it is kept.
std::string Mnemonic(std::string_view cp1252) {
  std::string out;
  for (size_t i = 0; i < cp1252.size(); ++i) {
    char ch = cp1252[i];
    if (ch == '&' && i + 1 < cp1252.size()) {
      ch = cp1252[++i];
      if (ch != '&') out += '_';
    } else if (ch == '_') {
      out += '_';
    }
    out += ch;
  }
  // The conversion comes after the markers are handled, because they are ASCII and keep the same
  // bytes in cp1252.
  return Utf8(out);
}

void Mark(GtkWidget* widget, const char* kind, int id) {
  // The kind is stored as a pointer and is not copied, so it must outlive the widget; string
  // literals do.
  g_object_set_data(G_OBJECT(widget), kKindKey, const_cast<char*>(kind));
  g_object_set_data(G_OBJECT(widget), kIdKey, GINT_TO_POINTER(id));
}

ShownWindow Describe(GtkWindow* window) {
  ShownWindow out;
  const char* title = gtk_window_get_title(window);
  out.title = title ? title : "";
  GtkWidget* content = gtk_window_get_child(window);
  // A window without a child yields only its title, with no size and no controls.
  if (content == nullptr) return out;
  // The size comes from the content, not from the window, so any decoration around it is not
  // counted.
  out.width = gtk_widget_get_width(content);
  out.height = gtk_widget_get_height(content);
  // The walk begins at the window itself, which is also the reference for every control's bounds.
  Walk(GTK_WIDGET(window), GTK_WIDGET(window), &out);
  return out;
}

GtkWindow* FindWindow(std::string_view title) {
  GtkWindow* newest = nullptr;  // the list keeps the order they came in
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
    g_object_unref(window);  // the list keeps it
    const char* t = gtk_window_get_title(window);
    // Mapped and laid out: what a person could see now.
    if (t && title == t && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
        gtk_widget_get_width(GTK_WIDGET(window)) > 0 &&
        gtk_widget_has_css_class(GTK_WIDGET(window), "trevalo")) {
      // A later match replaces an earlier one, so of several windows with the same title the
      // newest one wins.
      newest = window;
    }
  }
  return newest;
}

GtkWindow* NewWindow() {
  // The provider is added once per process, to the default display, so a display must already be
  // open at the first call.
  static bool styled = false;
  if (!styled) {
    // Controls sized by their templates, for every window from the first on.
    styled = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_widget_add_css_class(GTK_WIDGET(window), "trevalo");
  // Each window gets its own group, so a modal window's grab blocks only the windows in its own
  // group.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, window);
  g_object_unref(group);  // the window keeps it
  return window;
}

// Escape with no modifiers runs the action with data; the caller decides what closing means.
void OnEscapeKey(GtkWindow* window, GtkShortcutFunc action, gpointer data) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys), gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                                                      gtk_callback_action_new(action, data, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace platform::gtk
