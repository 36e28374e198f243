/*
 * Shows a dialog run by a DialogDriver as a fixed-layout GTK window and passes a person's actions
 * back to it. ShowDialogWindow builds the window, files it in a map by the dialog's HWND and calls
 * Refresh. Refresh takes a snapshot, lays it out, then either rebuilds every Control or copies the
 * new state into the widgets it has. Signal handlers never call the driver themselves: they queue
 * an Action, and the queue's own thread runs each one and then posts a refresh. The updating
 * counter mutes the handlers while Refresh writes into widgets, so the program's own changes are
 * not sent back as actions.
 */
#include "dialog_window.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "gtk_loop.h"
#include "platform/codepage.h"
#include "platform/dialog_render.h"
#include "widgets.h"

namespace platform::gtk {

namespace {

using Shape = DrawnItem::Shape;
using Action = std::function<void(DialogDriver&)>;

// A person's actions on one dialog, done in order on a thread of their own.
class ActionQueue {
 public:
  // The State is shared with the thread through a shared_ptr, so it outlives this queue if the
  // thread is still inside an action when the queue is destroyed.
  explicit ActionQueue(std::shared_ptr<DialogDriver> driver) : state_(std::make_shared<State>()) {
    state_->driver = std::move(driver);
    // Detached: an action may wait on the dialog's thread for as long as a
    // person takes with a box it raised; it ends once stopped.
    std::thread([state = state_] { Run(*state); }).detach();
  }
  // The thread can still be finishing an action after this returns. It leaves its loop at the next
  // wait.
  ~ActionQueue() { Stop(); }

  // One thread waits, so notify_one is enough to wake it.
  void Add(Action act) {
    std::lock_guard lock(state_->mu);
    state_->actions.push_back(std::move(act));
    state_->cv.notify_one();
  }
  // Queued actions that have not started are dropped. The running one finishes and posts its
  // refresh, then Run sees stopped and returns.
  void Stop() {
    std::lock_guard lock(state_->mu);
    state_->stopped = true;
    state_->actions.clear();
    state_->cv.notify_one();
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Action> actions;
    bool stopped = false;
    std::shared_ptr<DialogDriver> driver;
  };
  // The lock is held only to take the next action and is released before running it. While the
  // driver works, Add and Stop from the GTK side are not blocked.
  static void Run(State& state) {
    for (;;) {
      Action act;
      {
        std::unique_lock lock(state.mu);
        state.cv.wait(lock, [&] { return state.stopped || !state.actions.empty(); });
        if (state.stopped) return;
        act = std::move(state.actions.front());
        state.actions.pop_front();
      }
      act(*state.driver);
      // The window is read after the action and the refresh captures only the handle. If the
      // dialog was closed in the meantime, RefreshDialogWindow's Find returns null and nothing
      // runs.
      HWND dialog = state.driver->window();
      // What the action changed shows, also what the procedure refused.
      Post([dialog] { RefreshDialogWindow(dialog); });
    }
  }
  // Owned jointly with the detached thread.
  std::shared_ptr<State> state_;
};

struct DialogWindow;

// One widget per laid-out item, owned by its DialogWindow. Signal handlers get its address as user
// data; it stays at that address while held in controls.
struct Control {
  // Lets handlers reach the window's queue and its updating counter.
  DialogWindow* owner = nullptr;
  // The state last copied in. Refresh compares its layout fields, and Update compares line texts
  // against it.
  DrawnItem item;
  GtkWidget* widget = nullptr;  // placed in the dialog
  GtkWidget* list = nullptr;    // list boxes: the GtkListBox
  std::vector<GtkWidget*> rows; // list lines: labels or check buttons
  int tab = -1;                 // sheet tabs: the page's index
  // Raised by OnChanged and lowered on the GTK side after the driver has taken each text. While it
  // is above zero, Update leaves the entry's text alone.
  int typing = 0;               // typed texts not yet taken by the dialog
};

struct DialogWindow {
  HWND hwnd = nullptr;
  std::shared_ptr<DialogDriver> driver;
  std::unique_ptr<ActionQueue> actions;
  GtkWindow* window = nullptr;
  GtkWidget* fixed = nullptr;
  // These defaults equal what MeasureFont gives for a 312-pixel-wide, 13-pixel-high sample, and
  // they hold if measuring yields nothing.
  double unit_x = 1.5, unit_y = 1.625;  // pixels per dialog unit
  std::vector<std::unique_ptr<Control>> controls;
  // A counter rather than a flag, so nested increments unwind correctly.
  int updating = 0;  // set while the program's state is copied in: no echo
  // Focus is placed from the snapshot only on the first refresh, so later refreshes do not pull it
  // away from where the person moved it.
  bool focused_once = false;
};

// Allocated on first use and never deleted, so no static destructor runs for it.
std::map<HWND, std::unique_ptr<DialogWindow>>& Windows() {
  static auto* windows = new std::map<HWND, std::unique_ptr<DialogWindow>>;
  return *windows;
}

// Returns null for a dialog that was never shown or is already closed. Handlers and posted tasks
// check for that.
DialogWindow* Find(HWND dialog) {
  auto it = Windows().find(dialog);
  return it == Windows().end() ? nullptr : it->second.get();
}

void Act(DialogWindow* dw, Action act) { dw->actions->Add(std::move(act)); }

// Rounds to the nearest pixel. For example, 50 units at 1.5 give 75.
int Px(double units, double scale) { return int(std::lround(units * scale)); }

// The dialog font's metrics: pixels per dialog unit across and down.
void MeasureFont(DialogWindow* dw, uint16_t point_size) {
  // Across, a unit is a quarter of the average character width. Down, it is an eighth of the text
  // height. For example, width 312 gives 312/26 = 12, then (12+1)/2 = 6, so unit_x is 1.5. Height
  // 13 gives unit_y 1.625. A point size of 0 counts as 8.
  PangoContext* context = gtk_widget_create_pango_context(GTK_WIDGET(dw->window));
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_size(font, (point_size ? point_size : 8) * PANGO_SCALE);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  if (width > 0 && height > 0) {
    int average = (width / 26 + 1) / 2;
    dw->unit_x = average / 4.0;
    dw->unit_y = height / 8.0;
  }
  g_object_unref(layout);
  pango_font_description_free(font);
  g_object_unref(context);
}

// The font of every control of a dialog, at the template's size: a style
// class per size, made once.
const char* FontClass(uint16_t point_size) {
  // Each size gets one CSS provider added to the display; later calls only look up the class name.
  // The map is never erased, so the returned c_str stays valid. For example, size 9 gives class
  // trevalo-pt9 with a rule for everything inside window.trevalo-pt9.
  static auto* made = new std::map<uint16_t, std::string>;
  if (point_size == 0) point_size = 8;
  auto [it, added] = made->emplace(point_size, "trevalo-pt" + std::to_string(point_size));
  if (added) {
    std::string css = "window." + it->second + " * { font-family: Sans; font-size: " + std::to_string(point_size) +
                      "pt; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  return it->second.c_str();
}

// Walks up the parents, so a row label or an inner part of a widget still finds its Control. It
// returns null when no ancestor carries one.
Control* ControlOf(GtkWidget* widget) {
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    if (auto* c = static_cast<Control*>(g_object_get_data(G_OBJECT(widget), "trevalo-control"))) return c;
  }
  return nullptr;
}

// The id of the control that has the focus, -1 for none.
int FocusedId(DialogWindow* dw) {
  // A null focus widget also ends up as -1 through ControlOf.
  Control* c = ControlOf(gtk_root_get_focus(GTK_ROOT(dw->window)));
  return c ? c->item.id : -1;
}

// --- signals: a person acting

void OnClicked(GtkButton*, gpointer data) {
  // Tab buttons select their page by the index Rebuild gave them. Other buttons are pressed by id.
  auto* c = static_cast<Control*>(data);
  if (c->owner->updating) return;
  if (c->item.shape == Shape::kTab) {
    int page = c->tab;
    Act(c->owner, [page](DialogDriver& d) { d.SelectPage(page); });
    return;
  }
  int id = c->item.id;
  Act(c->owner, [id](DialogDriver& d) { d.Press(id); });
}

void OnToggled(GtkCheckButton* button, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (c->owner->updating) return;
  // The new state is read from the widget at signal time and passed by value, since the widget may
  // change again before the action runs.
  bool active = gtk_check_button_get_active(button);
  // A radio button going off is the other one of its group going on.
  if (c->item.shape == Shape::kRadioButton && !active) return;
  int id = c->item.id;
  Act(c->owner, [id, active](DialogDriver& d) { d.SetChecked(id, active); });
}

void OnChanged(GtkEditable* editable, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (c->owner->updating) return;
  int id = c->item.id;
  // Converted to the program's code page here, on the GTK thread. The count is raised before
  // queuing, so a Refresh arriving first keeps the person's text.
  std::string text = Utf8ToCp1252(gtk_editable_get_text(editable));
  ++c->typing;
  HWND dialog = c->owner->hwnd;
  // The lowering is posted back rather than done on the action thread, because typing is GTK-side
  // state. It looks the window up by handle and the control by id, since the window may have
  // closed or the Control may have been rebuilt by then.
  Act(c->owner, [id, text, dialog](DialogDriver& d) {
    d.Type(id, text);
    Post([dialog, id] {
      if (DialogWindow* dw = Find(dialog)) {
        for (auto& control : dw->controls) {
          if (control->item.id == id && control->typing > 0) --control->typing;
        }
      }
    });
  });
}

void OnRowSelected(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  auto* c = static_cast<Control*>(data);
  // The row is null when the selection is cleared. No action is sent for that.
  if (c->owner->updating || row == nullptr) return;
  int id = c->item.id, index = gtk_list_box_row_get_index(row);
  Act(c->owner, [id, index](DialogDriver& d) { d.SelectLine(id, index); });
}

void OnRowActivated(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  auto* c = static_cast<Control*>(data);
  // Activation, which needs a double click since Build turns single-click activation off, is sent
  // only for plain list boxes. Check lists report through their check buttons.
  if (c->owner->updating || c->item.shape != Shape::kListBox) return;
  int id = c->item.id, index = gtk_list_box_row_get_index(row);
  Act(c->owner, [id, index](DialogDriver& d) { d.SelectLine(id, index, true); });
}

void OnLineToggled(GtkCheckButton* button, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (c->owner->updating) return;
  int id = c->item.id;
  // This is the line index FillLines stored on the button.
  int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "trevalo-line"));
  bool checked = gtk_check_button_get_active(button);
  Act(c->owner, [id, index, checked](DialogDriver& d) { d.CheckLine(id, index, checked); });
}

gboolean OnCloseRequest(GtkWindow* window, gpointer) {
  // The dialog decides: it ends (and the window goes) or stays.
  HWND dialog = static_cast<HWND>(g_object_get_data(G_OBJECT(window), "trevalo-hwnd"));
  if (DialogWindow* dw = Find(dialog)) Act(dw, [](DialogDriver& d) { d.Close(); });
  // Returning true stops GTK's own close. In this file the window goes only through
  // CloseDialogWindow.
  return true;
}

gboolean OnKey(GtkWidget* widget, GVariant*, gpointer data) {
  // The shortcut's widget is the window, which carries the handle.
  HWND dialog = static_cast<HWND>(g_object_get_data(G_OBJECT(widget), "trevalo-hwnd"));
  DialogWindow* dw = Find(dialog);
  if (dw == nullptr) return false;
  // The key value travels as the callback data. Only Escape and F1 are registered, so any other
  // key is F1 and asks help for the focused control.
  if (GPOINTER_TO_INT(data) == GDK_KEY_Escape) {
    Act(dw, [](DialogDriver& d) { d.Close(); });
  } else {
    int id = FocusedId(dw);
    Act(dw, [id](DialogDriver& d) { d.AskHelp(id); });
  }
  return true;
}

void OnRightClick(GtkGestureClick* gesture, int, double x, double y, gpointer) {
  GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  DialogWindow* dw = Find(static_cast<HWND>(g_object_get_data(G_OBJECT(window), "trevalo-hwnd")));
  if (dw == nullptr) return;
  // This picks the widget under the pointer. Tabs and page frames count as no control, as does
  // empty space, giving -1.
  Control* c = ControlOf(gtk_widget_pick(window, x, y, GTK_PICK_DEFAULT));
  int id = c && c->item.shape != Shape::kTab && c->item.shape != Shape::kPage ? c->item.id : -1;
  // Claiming the press keeps it from reaching the widget underneath.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  Act(dw, [id](DialogDriver& d) { d.RightClick(id); });
}

// --- building and updating controls

const char* KindName(Shape shape) {
  // These names are the kinds Mark tags widgets with.
  switch (shape) {
    case Shape::kText: return "label";
    case Shape::kEdit: return "edit";
    case Shape::kButton:
    case Shape::kDefaultButton: return "button";
    case Shape::kCheckBox: return "check";
    case Shape::kRadioButton: return "radio";
    case Shape::kGroupBox: return "group";
    case Shape::kListBox: return "list";
    case Shape::kCheckList: return "checklist";
    case Shape::kIcon: return "icon";
    case Shape::kTab: return "tab";
    case Shape::kPage: return "page";
  }
  // Reached only for a value outside the enumerators.
  return "label";
}

void FillLines(Control* c) {
  GtkListBox* list = GTK_LIST_BOX(c->list);
  // Each label or check button sits inside a GtkListBoxRow that the list box made, so the parent
  // row is what gets removed.
  for (GtkWidget* row : c->rows) gtk_list_box_remove(list, gtk_widget_get_parent(row));
  c->rows.clear();
  for (size_t i = 0; i < c->item.lines.size(); ++i) {
    std::string text = Utf8(c->item.lines[i].text);
    GtkWidget* row;
    if (c->item.shape == Shape::kCheckList) {
      row = gtk_check_button_new_with_label(text.c_str());
      // The index lets OnLineToggled tell which line changed without searching rows.
      g_object_set_data(G_OBJECT(row), "trevalo-line", GINT_TO_POINTER(int(i)));
      g_signal_connect(row, "toggled", G_CALLBACK(OnLineToggled), c);
    } else {
      row = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(row), 0);
    }
    gtk_list_box_append(list, row);
    c->rows.push_back(row);
  }
}

// Copies the program's state of the control into its widget.
void Update(Control* c, const DrawnItem& now) {
  // was refers to c->item, so lines_changed must be worked out before the assignment below
  // overwrites it. Only the texts are compared: a change in selection or checks alone does not
  // refill the rows.
  const DrawnItem& was = c->item;
  bool lines_changed = now.lines.size() != was.lines.size() ||
                       !std::equal(now.lines.begin(), now.lines.end(), was.lines.begin(),
                                   [](const ListLine& a, const ListLine& b) { return a.text == b.text; });
  int typing = c->typing;
  c->item = now;
  // Setting widget state here emits signals; Refresh holds updating so they go nowhere.
  gtk_widget_set_sensitive(c->widget, now.enabled);
  std::string text = Utf8(now.text);
  switch (now.shape) {
    case Shape::kText: gtk_label_set_text(GTK_LABEL(c->widget), text.c_str()); break;
    case Shape::kGroupBox: gtk_frame_set_label(GTK_FRAME(c->widget), text.c_str()); break;
    case Shape::kEdit:
      // What a person typed and the dialog has not taken yet stays.
      if (typing == 0 && text != gtk_editable_get_text(GTK_EDITABLE(c->widget))) {
        gtk_editable_set_text(GTK_EDITABLE(c->widget), text.c_str());
      }
      break;
    case Shape::kButton:
    case Shape::kDefaultButton:
      gtk_button_set_label(GTK_BUTTON(c->widget), Mnemonic(now.text).c_str());
      break;
    case Shape::kTab:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), now.checked);
      break;
    case Shape::kCheckBox:
    case Shape::kRadioButton:
      gtk_check_button_set_label(GTK_CHECK_BUTTON(c->widget), Mnemonic(now.text).c_str());
      gtk_check_button_set_active(GTK_CHECK_BUTTON(c->widget), now.checked);
      break;
    case Shape::kListBox:
    case Shape::kCheckList: {
      if (lines_changed) FillLines(c);
      GtkListBox* list = GTK_LIST_BOX(c->list);
      // The selection is rebuilt from nothing each time. The loop stops at the shorter of the
      // lines and the rows.
      gtk_list_box_unselect_all(list);
      for (size_t i = 0; i < now.lines.size() && i < c->rows.size(); ++i) {
        if (now.lines[i].selected) gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, int(i)));
        if (now.shape == Shape::kCheckList) {
          gtk_check_button_set_active(GTK_CHECK_BUTTON(c->rows[i]), now.lines[i].checked);
        }
      }
      break;
    }
    default: break;
  }
}

// Creates the widget for one item and connects its signals to the Control's address. radio_group
// carries the first button of the current radio group from one call to the next.
std::unique_ptr<Control> Build(DialogWindow* dw, const DrawnItem& item, GtkCheckButton** radio_group) {
  auto c = std::make_unique<Control>();
  c->owner = dw;
  c->item = item;
  std::string text = Utf8(item.text);
  switch (item.shape) {
    case Shape::kText: {
      GtkWidget* label = gtk_label_new(text.c_str());
      // The low two style bits pick the alignment. Anything but SS_CENTER or SS_RIGHT aligns left.
      uint32_t align = item.style & 0x3;
      gtk_label_set_xalign(GTK_LABEL(label), align == SS_CENTER ? 0.5f : align == SS_RIGHT ? 1.0f : 0.0f);
      gtk_label_set_yalign(GTK_LABEL(label), 0);
      gtk_label_set_wrap(GTK_LABEL(label), true);
      gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
      c->widget = label;
      break;
    }
    case Shape::kEdit: {
      GtkWidget* entry = gtk_entry_new();
      gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
      gtk_entry_set_visibility(GTK_ENTRY(entry), !(item.style & ES_PASSWORD));
      gtk_editable_set_editable(GTK_EDITABLE(entry), !(item.style & ES_READONLY));
      gtk_entry_set_activates_default(GTK_ENTRY(entry), true);
      // This keeps the entry's own minimum width small, so the size request set at the end decides
      // how wide it is.
      gtk_editable_set_width_chars(GTK_EDITABLE(entry), 1);
      g_signal_connect(entry, "changed", G_CALLBACK(OnChanged), c.get());
      c->widget = entry;
      break;
    }
    case Shape::kButton:
    case Shape::kDefaultButton:
    case Shape::kTab: {
      GtkWidget* button = item.shape == Shape::kTab ? gtk_toggle_button_new() : gtk_button_new();
      gtk_button_set_label(GTK_BUTTON(button), Mnemonic(item.text).c_str());
      gtk_button_set_use_underline(GTK_BUTTON(button), true);
      if (item.shape == Shape::kTab) {
        gtk_widget_add_css_class(button, "tab");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), item.checked);
      }
      g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), c.get());
      c->widget = button;
      break;
    }
    case Shape::kCheckBox:
    case Shape::kRadioButton: {
      GtkWidget* check = gtk_check_button_new_with_mnemonic(Mnemonic(item.text).c_str());
      if (item.shape == Shape::kRadioButton) {
        // A group starts at the first radio button after a break, or at one marked WS_GROUP. Later
        // ones join it.
        if (*radio_group == nullptr || (item.style & WS_GROUP)) {
          *radio_group = GTK_CHECK_BUTTON(check);
        } else {
          gtk_check_button_set_group(GTK_CHECK_BUTTON(check), *radio_group);
        }
      }
      gtk_check_button_set_active(GTK_CHECK_BUTTON(check), item.checked);
      g_signal_connect(check, "toggled", G_CALLBACK(OnToggled), c.get());
      c->widget = check;
      break;
    }
    case Shape::kGroupBox:
    case Shape::kPage:
      // Page frames never get a label, even when their item has text.
      c->widget = gtk_frame_new(item.shape == Shape::kGroupBox && !text.empty() ? text.c_str() : nullptr);
      break;
    case Shape::kListBox:
    case Shape::kCheckList: {
      c->list = gtk_list_box_new();
      // A single click selects a row; a double click activates it.
      gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(c->list), false);
      g_signal_connect(c->list, "row-selected", G_CALLBACK(OnRowSelected), c.get());
      g_signal_connect(c->list, "row-activated", G_CALLBACK(OnRowActivated), c.get());
      GtkWidget* scrolled = gtk_scrolled_window_new();
      gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), c->list);
      gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(scrolled), true);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      c->widget = scrolled;
      FillLines(c.get());
      break;
    }
    case Shape::kIcon: {
      c->widget = gtk_image_new_from_icon_name("dialog-information");
      // The icon's size comes from the smaller side, scaled by the vertical unit.
      gtk_image_set_pixel_size(GTK_IMAGE(c->widget), Px(std::min(item.cx, item.cy), dw->unit_y));
      break;
    }
  }
  // Labels, group boxes, tabs and pages between radio buttons do not break their group.
  if (item.shape != Shape::kRadioButton && item.shape != Shape::kTab && item.shape != Shape::kText &&
      item.shape != Shape::kGroupBox && item.shape != Shape::kPage) {
    // A run of radio buttons is one group; anything else ends it.
    *radio_group = nullptr;
  }
  Mark(c->widget, KindName(item.shape), item.id);
  // This is what ControlOf looks for when it walks up from a picked or focused widget.
  g_object_set_data(G_OBJECT(c->widget), "trevalo-control", c.get());
  if (item.shape == Shape::kDefaultButton) gtk_widget_add_css_class(c->widget, "default");
  gtk_widget_set_size_request(c->widget, Px(item.cx, dw->unit_x), Px(item.cy, dw->unit_y));
  return c;
}

using LayoutKey = std::vector<std::tuple<Shape, int, int, int, int, int>>;

// Only shape, id, position and size go in. A change of text, state or lines alone keeps the
// widgets, and Update copies it in.
LayoutKey KeyOf(const std::vector<DrawnItem>& items) {
  LayoutKey key;
  for (const DrawnItem& i : items) key.emplace_back(i.shape, i.id, i.x, i.y, i.cx, i.cy);
  return key;
}

// Removing a widget from the fixed container drops it. The new controls follow the layout's order,
// which Refresh relies on when it pairs them by index.
void Rebuild(DialogWindow* dw, const DialogLayout& layout) {
  for (auto& c : dw->controls) gtk_fixed_remove(GTK_FIXED(dw->fixed), c->widget);
  dw->controls.clear();
  GtkCheckButton* radio_group = nullptr;
  int tab = 0;
  GtkWidget* default_button = nullptr;
  for (const DrawnItem& item : layout.items) {
    std::unique_ptr<Control> c = Build(dw, item, &radio_group);
    // Tabs are numbered 0, 1, 2 in the order they appear, matching what SelectPage gets in
    // OnClicked.
    if (item.shape == Shape::kTab) c->tab = tab++;
    // The last enabled default button wins. If there is none, nullptr clears the window's default.
    if (item.shape == Shape::kDefaultButton && item.enabled) default_button = c->widget;
    gtk_widget_set_sensitive(c->widget, item.enabled);
    gtk_fixed_put(GTK_FIXED(dw->fixed), c->widget, Px(item.x, dw->unit_x), Px(item.y, dw->unit_y));
    dw->controls.push_back(std::move(c));
  }
  gtk_widget_set_size_request(dw->fixed, Px(layout.cx, dw->unit_x), Px(layout.cy, dw->unit_y));
  gtk_window_set_default_widget(dw->window, default_button);
}

void Refresh(DialogWindow* dw) {
  // An ended driver gets no more snapshots drawn.
  if (dw->driver->ended()) return;
  DialogSnapshot shot = dw->driver->Snapshot();
  DialogLayout layout = LayOutDialog(shot);
  gtk_window_set_title(dw->window, Utf8(shot.caption).c_str());
  ++dw->updating;
  std::vector<DrawnItem> shown;
  for (auto& c : dw->controls) shown.push_back(c->item);
  // The items held by the controls are the ones last copied in. A differing key, including a
  // different count, means the controls are rebuilt.
  if (KeyOf(shown) != KeyOf(layout.items)) {
    Rebuild(dw, layout);
  }
  // After a rebuild, or with equal keys, controls and layout items have the same count and order,
  // so indexing both by i is in range.
  for (size_t i = 0; i < layout.items.size(); ++i) Update(dw->controls[i].get(), layout.items[i]);
  // The focus starts where the dialog put it.
  if (!dw->focused_once) {
    dw->focused_once = true;
    for (const ControlState& c : shot.controls) {
      if (!c.focused) continue;
      // For list boxes DialogWidget hands back the inner GtkListBox, so that is what takes the
      // focus.
      if (GtkWidget* w = DialogWidget(dw->hwnd, c.id)) gtk_widget_grab_focus(w);
    }
  }
  --dw->updating;
}

}  // namespace

void ShowDialogWindow(std::shared_ptr<DialogDriver> driver) {
  // A second show for the same handle, or a driver that has already ended, does nothing.
  HWND hwnd = driver->window();
  if (Find(hwnd) != nullptr || driver->ended()) return;
  auto dw = std::make_unique<DialogWindow>();
  dw->hwnd = hwnd;
  dw->driver = driver;
  dw->actions = std::make_unique<ActionQueue>(driver);
  dw->window = NewWindow();
  GtkWidget* window = GTK_WIDGET(dw->window);
  g_object_set_data(G_OBJECT(window), "trevalo-hwnd", hwnd);
  gtk_window_set_resizable(dw->window, false);
  DialogSnapshot shot = driver->Snapshot();
  gtk_window_set_modal(dw->window, shot.modal);
  // Measured before Refresh, because Build sizes and places every widget with unit_x and unit_y.
  MeasureFont(dw.get(), shot.point_size);
  gtk_widget_add_css_class(window, FontClass(shot.point_size));
  dw->fixed = gtk_fixed_new();
  gtk_window_set_child(dw->window, dw->fixed);
  g_signal_connect(window, "close-request", G_CALLBACK(OnCloseRequest), nullptr);
  GtkEventController* keys = gtk_shortcut_controller_new();
  for (guint key : {GDK_KEY_Escape, GDK_KEY_F1}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(key, GdkModifierType(0)),
                         gtk_callback_action_new(OnKey, GINT_TO_POINTER(int(key)), nullptr)));
  }
  // In the capture phase, Escape and F1 reach the window before a focused entry or button can use
  // them.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(window, keys);
  GtkGesture* right = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(right), GDK_BUTTON_SECONDARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(right), GTK_PHASE_CAPTURE);
  g_signal_connect(right, "pressed", G_CALLBACK(OnRightClick), nullptr);
  gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(right));
  DialogWindow* raw = dw.get();
  // Filed before the first Refresh, since Refresh looks widgets up through DialogWidget, which
  // uses Find.
  Windows()[hwnd] = std::move(dw);
  Refresh(raw);
  gtk_window_present(raw->window);
}

void RefreshDialogWindow(HWND dialog) {
  // A refresh posted after the dialog closed finds nothing and is dropped.
  if (DialogWindow* dw = Find(dialog)) Refresh(dw);
}

void CloseDialogWindow(HWND dialog) {
  auto it = Windows().find(dialog);
  if (it == Windows().end()) return;
  std::unique_ptr<DialogWindow> dw = std::move(it->second);
  // Erased first, so handlers and posted tasks that arrive later find nothing. Stop drops queued
  // actions before the window goes. The DialogWindow and its Controls are freed when dw leaves
  // scope.
  Windows().erase(it);
  dw->actions->Stop();
  gtk_window_destroy(dw->window);
}

GtkWidget* DialogWidget(HWND dialog, int id) {
  DialogWindow* dw = Find(dialog);
  if (dw == nullptr) return nullptr;
  for (auto& c : dw->controls) {
    // Id -1 and tab buttons never match. An id with no control gives the fixed container, so the
    // result is null only when no window is shown.
    if (c->item.id == id && id != -1 && c->item.shape != Shape::kTab) return c->list ? c->list : c->widget;
  }
  return dw->fixed;
}

}  // namespace platform::gtk
