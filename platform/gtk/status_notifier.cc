/*
 * Publishes notification icons as StatusNotifierItem objects on the D-Bus session bus. Each icon,
 * keyed by owner window and id, gets its own connection, its own unique bus name and a watch on
 * the watcher's name. Whenever the watcher appears, the icon asks it to list the icon. Change and
 * the destructor do all their work in tasks posted to the GTK thread, which owns the shared map.
 * Property reads and clicks from the bus go through the Item passed as user data. A failure is
 * printed at most once, and the icon is left unpublished.
 */
#include "status_notifier.h"

#include "gtk_headers.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gtk_loop.h"
#include "platform/notify_icon.h"
#include "widgets.h"

namespace platform::gtk {

namespace {

constexpr const char* kPath = "/StatusNotifierItem";
constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Said once per process: the desktop has no place for the icons (yet).
void LogOnce(const std::string& why) {
  // Only the first reason in the process is printed; later ones are dropped.
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "(notification icon: %s)\n", why.c_str());
}

// A connection of the icon's own: each item is the object
// /StatusNotifierItem of the name it owns.
GDBusConnection* Connect() {
  GError* error = nullptr;
  // The address lookup and the connection each report into error, so error is set whenever
  // connection stays null.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusConnection* connection = nullptr;
  if (address != nullptr) {
    // The message-bus flag makes the connection register with the bus, so it gets a name of its
    // own and can own more.
    connection = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  if (connection == nullptr) {
    LogOnce(std::string("no session bus: ") + error->message);
    g_error_free(error);
  }
  return connection;
}

// The icon's pixels as the protocol wants them: ARGB32, big-endian.
GVariant* Pixmaps(const std::vector<unsigned char>& image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // The loader picks the format from the bytes. An empty or undecodable image gives an empty list.
  bool loaded = !image.empty() && gdk_pixbuf_loader_write(loader, image.data(), image.size(), nullptr);
  // Close is called first so the loader is always closed, even after a failed write.
  loaded = gdk_pixbuf_loader_close(loader, nullptr) && loaded;
  GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) {
    // Adding alpha guarantees 4 bytes per pixel. Rows are read by rowstride, which may be larger
    // than w * 4.
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, false, 0, 0, 0);
    int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba), stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    std::vector<guchar> argb;
    argb.reserve(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const guchar* p = pixels + y * stride + x * 4;
        // RGBA becomes ARGB. Example: R=10, G=20, B=30, A=255 becomes 255, 10, 20, 30.
        argb.insert(argb.end(), {p[3], p[0], p[1], p[2]});
      }
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", w, h, bytes);
    g_object_unref(rgba);
  }
  g_object_unref(loader);
  return g_variant_builder_end(&list);
}

}  // namespace

// One icon on the bus. Lives on the GTK thread.
struct StatusNotifiers::Item {
  HWND owner = nullptr;
  uint32_t id = 0;
  std::string tip;                  // UTF-8
  std::vector<unsigned char> image; // PNG or SVG
  std::string bus_name;
  GDBusConnection* bus = nullptr;
  // These are GDBus ids for the registration, the owned name and the watch. Each is 0 when not
  // held.
  guint object = 0, name = 0, watch = 0;

  void Emit(const char* signal) {
    // A null destination broadcasts the signal, so hosts read the properties again. Nothing is
    // sent before the object is registered.
    if (object != 0) g_dbus_connection_emit_signal(bus, nullptr, kPath, kInterface, signal, nullptr, nullptr);
  }
};

namespace {

using Item = StatusNotifiers::Item;

std::string ProgramName() {
  const char* name = g_get_prgname();
  return name ? name : "trevalo";
}

void OnMethod(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* args,
              GDBusMethodInvocation* invocation, gpointer data) {
  auto* item = static_cast<Item*>(data);
  std::string m = method;
  if (m == "Activate" || m == "SecondaryActivate" || m == "ContextMenu") {
    // The mapping is: Activate is a left click, ContextMenu a right click, SecondaryActivate a
    // double click.
    IconClick click = m == "Activate" ? IconClick::kLeft : m == "ContextMenu" ? IconClick::kRight : IconClick::kDouble;
    // The owner gets its callback message on its own thread; posting
    // never waits, so the bus is answered at once.
    ClickNotifyIcon(item->owner, item->id, click);
  }
  (void)args;
  // Every method, Scroll included, gets an empty reply, so the caller never waits.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* OnProperty(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                     gpointer data) {
  auto* item = static_cast<Item*>(data);
  std::string p = property;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  // The Id is the program name and the icon id, e.g. "trevalo-3" when no program name is set.
  if (p == "Id") return g_variant_new_string((ProgramName() + "-" + std::to_string(item->id)).c_str());
  if (p == "Title") return g_variant_new_string(item->tip.c_str());
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  // The icon name is empty, so hosts draw IconPixmap instead.
  if (p == "IconName") return g_variant_new_string("");
  if (p == "IconPixmap") return Pixmaps(item->image);
  if (p == "ItemIsMenu") return g_variant_new_boolean(false);
  if (p == "ToolTip") {
    // The tooltip has no icon name and no pixmaps; the tip is its title and the description is
    // empty.
    return g_variant_new("(s@a(iiay)ss)", "", Pixmaps({}), item->tip.c_str(), "");
  }
  return nullptr;
}

// Runs each time the watcher's name gets an owner, and passes this item's bus name. The reply is
// dropped, and only an error is logged.
void Register(GDBusConnection* bus, const char*, const char* watcher, gpointer data) {
  auto* item = static_cast<Item*>(data);
  g_dbus_connection_call(bus, watcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer) {
                           GError* error = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                           if (reply) g_variant_unref(reply);
                           if (error) {
                             LogOnce(std::string("the watcher refused it: ") + error->message);
                             g_error_free(error);
                           }
                         },
                         nullptr);
}

// Runs whenever the watcher's name has no owner, including at the start when no watcher is
// running.
void NoWatcher(GDBusConnection*, const char*, gpointer data) {
  LogOnce("no StatusNotifierWatcher on the session bus; it shows once one starts (tip: " +
          static_cast<Item*>(data)->tip + ")");
}

void Publish(Item* item) {
  // The introspection data is parsed once and kept for the process. interfaces[0] is its only
  // interface.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static int count = 0;
  GDBusConnection* bus = item->bus = Connect();
  if (bus == nullptr) return;
  static const GDBusInterfaceVTable vtable = {OnMethod, OnProperty, nullptr, {}};
  // One bus name per icon: the protocol finds an item by its name.
  item->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  GError* error = nullptr;
  // The Item is the user data, so it must outlive the registration. The map's shared_ptr keeps it
  // alive until Withdraw has run.
  item->object = g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, item, nullptr, &error);
  if (item->object == 0) {
    LogOnce(std::string("cannot publish it: ") + error->message);
    g_error_free(error);
    return;
  }
  // The name is owned with no callbacks.
  item->name = g_bus_own_name_on_connection(bus, item->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                            nullptr, nullptr, nullptr);
  item->watch = g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, Register, NoWatcher,
                                               item, nullptr);
}

// Undoes Publish in reverse and zeroes the ids so Emit sends nothing. It also handles a Publish
// that stopped partway, and an item that never connected.
void Withdraw(Item* item) {
  if (item->bus == nullptr) return;
  if (item->watch) g_bus_unwatch_name(item->watch);
  if (item->name) g_bus_unown_name(item->name);
  if (item->object) g_dbus_connection_unregister_object(item->bus, item->object);
  item->watch = item->name = item->object = 0;
  g_dbus_connection_close(item->bus, nullptr, nullptr, nullptr);
  g_object_unref(item->bus);
  item->bus = nullptr;
}

}  // namespace

// The map is held through a shared_ptr, so posted tasks keep it alive after the StatusNotifiers
// object is gone.
StatusNotifiers::StatusNotifiers()
    : items_(std::make_shared<std::map<std::pair<HWND, uint32_t>, std::shared_ptr<Item>>>()) {}

StatusNotifiers::~StatusNotifiers() {
  Post([items = items_] {
    for (auto& [key, item] : *items) Withdraw(item.get());
    items->clear();
  });
}

void StatusNotifiers::Change(const NotifyIconEvent& event) {
  // The icon bytes and the tip are copied here because the event need not outlive the posted task.
  std::vector<unsigned char> image;
  if (event.icon != nullptr && event.icon->data != nullptr) {
    image.assign(event.icon->data, event.icon->data + event.icon->size);
  }
  Post([items = items_, action = event.action, key = std::make_pair(event.owner, event.id), tip = Utf8(event.tip),
        image = std::move(image)] {
    auto it = items->find(key);
    if (action == NotifyIconEvent::Action::kDeleted) {
      // Deleting an icon that was never seen does nothing.
      if (it == items->end()) return;
      Withdraw(it->second.get());
      items->erase(it);
      return;
    }
    // The first event for a key that is not a deletion creates and publishes the icon. The icon is
    // kept even when publishing failed, so a later deletion still finds it.
    if (it == items->end()) {
      auto item = std::make_shared<Item>();
      item->owner = key.first;
      item->id = key.second;
      item->tip = tip;
      item->image = image;
      Publish(item.get());
      items->emplace(key, std::move(item));
      return;
    }
    Item& item = *it->second;
    // Signals go out only for fields that really changed; an identical event emits nothing.
    if (item.tip != tip) {
      item.tip = tip;
      item.Emit("NewTitle");
      item.Emit("NewToolTip");
    }
    if (item.image != image) {
      item.image = image;
      item.Emit("NewIcon");
    }
  });
}

}  // namespace platform::gtk
