// The desktop presenter and the library's entry points.
#include "gtk_headers.h"

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_window.h"
#include "gtk_loop.h"
#include "platform/desktop_presenter.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "popups.h"
#include "status_notifier.h"
#include "widgets.h"

namespace platform::gtk {

namespace {

// The presenter turns each request into work posted to the GTK thread. The two requests that need
// an answer, a message box and a menu, block the caller on a promise until the window's callback
// fills it. The others return at once and never wait.
class GtkPresenter final : public Presenter {
 public:
  int ShowMessageBox(const MessageBoxRequest& box) override {
    // Nothing may wait on the GTK thread; it never asks for a box itself.
    if (OnGtkThread()) return MessageBoxSafeAnswer(box.flags);
    // The promise is shared between the caller and the window's callback, which may run after this
    // frame is gone. Box::Answer clears its callback before calling it, so the value is set at
    // most once.
    auto answer = std::make_shared<std::promise<int>>();
    Post([box, answer] { ShowMessageBoxWindow(box, [answer](int id) { answer->set_value(id); }); });
    return answer->get_future().get();
  }

  uint32_t TrackMenu(const MenuRequest& menu) override {
    // Returns 0, the same answer as Escape, for the same reason the message box returns at once on
    // this thread.
    if (OnGtkThread()) return 0;
    auto answer = std::make_shared<std::promise<uint32_t>>();
    Post([menu, answer] { ShowMenuWindow(menu, [answer](uint32_t command) { answer->set_value(command); }); });
    return answer->get_future().get();
  }

  void WindowChanged(const WindowEvent& event) override {
    // The event's fields are copied because the posted task runs after this call has returned.
    HWND window = event.window;
    std::string change = event.change;
    Post([window, change] {
      GtkWidget* content = DialogWidget(window, -1);
      if (content == nullptr) return;  // only dialogs have windows here
      GtkWindow* top = GTK_WINDOW(gtk_widget_get_root(content));
      // Only "minimized" and "hidden" are told apart. Any other change presents the window, which
      // shows it and brings it forward.
      if (change == "minimized") {
        gtk_window_minimize(top);
      } else if (change == "hidden") {
        gtk_widget_set_visible(GTK_WIDGET(top), false);
      } else {
        gtk_window_present(top);
      }
    });
  }

  void DialogShown(std::shared_ptr<DialogDriver> dialog) override {
    Post([dialog] { ShowDialogWindow(dialog); });
  }
  void DialogChanged(DialogDriver& dialog, int /*control_id*/) override {
    // Only the handle is kept, so the posted task holds no reference to the driver.
    HWND window = dialog.window();
    Post([window] { RefreshDialogWindow(window); });
  }
  void DialogEnded(HWND dialog, intptr_t /*result*/) override {
    Post([dialog] { CloseDialogWindow(dialog); });
  }

  void NotifyIconChanged(const NotifyIconEvent& event) override { icons_.Change(event); }

  void ShowHelp(const HelpPopup& popup) override {
    // The windows the topic may point into, innermost first: a control,
    // its page, its sheet or dialog.
    std::vector<HWND> around;
    // The parent chain is read on the caller's thread, at most 8 windows deep.
    for (HWND w = popup.window; w != nullptr && around.size() < 8; w = GetParent(w)) around.push_back(w);
    int id = GetDlgCtrlID(popup.window);
    std::string text = popup.text;
    Post([around, id, text] {
      // The first window that is a shown dialog anchors the topic. Example: a control with id 1001
      // inside dialog D gives {control, D}. The control is not a dialog, so D matches and the
      // pop-up goes over widget 1001. When popup.window itself is the dialog, -1 picks its
      // content.
      for (HWND w : around) {
        if (DialogWidget(w, -1) != nullptr) {
          ShowHelpPopup(w, w == around.front() ? -1 : id, text);
          return;
        }
      }
      ShowHelpPopup(nullptr, -1, text);
    });
  }

 private:
  // Its destructor posts the withdrawal of every icon still on the bus.
  StatusNotifiers icons_;
};

}  // namespace

}  // namespace platform::gtk

using platform::ShownWindow;
using namespace platform::gtk;

extern "C" __attribute__((visibility("default"))) bool TrevaloCreateDesktopPresenter(
    std::shared_ptr<platform::Presenter>* out, std::string* error) {
  // On failure *out is left untouched.
  if (!StartGtkThread(error)) return false;
  *out = std::make_shared<GtkPresenter>();
  return true;
}

extern "C" __attribute__((visibility("default"))) bool TrevaloReadDesktopWindow(std::string_view title,
                                                                               ShownWindow* out) {
  bool found = false;
  // Call waits until the task has run, so capturing these locals by reference is sound.
  Call([&] {
    if (GtkWindow* window = FindWindow(title)) {
      *out = Describe(window);
      found = true;
    }
  });
  return found;
}

extern "C" __attribute__((visibility("default"))) bool TrevaloSaveDesktopWindowPng(std::string_view title,
                                                                                  const std::string& path,
                                                                                  std::string* error) {
  bool saved = false;
  Call([&] {
    GtkWindow* window = FindWindow(title);
    if (window == nullptr) {
      *error = "no window \"" + std::string(title) + "\" is shown";
      return;
    }
    GtkWidget* widget = GTK_WIDGET(window);
    // Width and height stay 0 until the window has been laid out, which the check below turns into
    // an error.
    int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    if (width <= 0 || height <= 0 || renderer == nullptr) {
      *error = "the window is not drawn yet";
      return;
    }
    // The widget is snapshotted into render nodes and drawn by the window's own renderer into a
    // texture of its full size. Each object is released once it is no longer needed, whether the
    // save succeeded or not.
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = node ? gsk_renderer_render_texture(renderer, node, &area) : nullptr;
    saved = texture != nullptr && gdk_texture_save_to_png(texture, path.c_str());
    if (!saved) *error = "cannot write " + path;
    if (texture) g_object_unref(texture);
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
  });
  return saved;
}
