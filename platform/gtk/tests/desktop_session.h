// A desktop of a test program's own, and what a person and a panel do on
// it: an X server (Xvfb) and a session bus started before the first test
// and ended with the program, the desktop presenter installed; keys and
// clicks through the X server (xdotool); a StatusNotifierWatcher as a
// panel runs one. For one test file per program.
#ifndef TREVALO_PLATFORM_GTK_TESTS_DESKTOP_SESSION_H_
#define TREVALO_PLATFORM_GTK_TESTS_DESKTOP_SESSION_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop_presenter.h"
#include "trvtest/sandbox.h"

// After the platform's headers: GLib's TRUE and FALSE are macros.
#include <gio/gio.h>

// GTK, GLib and the libraries under them keep their caches to the end of
// the process; the leak checker of the sanitizer build is not to count them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-4.so\nleak:libgdk_pixbuf-2.0.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\nleak:libpango\nleak:libfontconfig.so\nleak:libcairo.so\nleak:libharfbuzz.so\n"
         "leak:libX11.so\nleak:libEGL\nleak:libGL\nleak:librsvg\n";
}

namespace desktop_session {

using namespace platform;
using namespace std::chrono_literals;


using namespace platform;
using namespace std::chrono_literals;

// Starts argv with its standard output on a pipe; the pid, or -1. It
// ends with this program, whichever way this program ends.
inline pid_t Spawn(const std::vector<std::string>& args, int* out_fd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(fds[1], 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  *out_fd = fds[0];
  return pid;
}

// The first line the program writes, waiting up to 20 s.
inline std::string FirstLine(int fd) {
  std::string line;
  auto until = std::chrono::steady_clock::now() + 20s;
  char ch;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < until) {
    ssize_t n = read(fd, &ch, 1);
    if (n == 1 && ch == '\n') return line;
    if (n == 1) line += ch;
    if (n == 0) break;
    if (n < 0) std::this_thread::sleep_for(10ms);
  }
  return line;
}

// Runs a command to its end; its standard output.
inline std::string Command(const std::vector<std::string>& args) {
  int fd;
  pid_t pid = Spawn(args, &fd);
  std::string out;
  char buf[256];
  for (ssize_t n; pid > 0 && (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fd);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return out;
}

// The X server and the session bus, for the whole program, before
// anything opens a display.
class Desktop : public ::testing::Environment {
 public:
  void SetUp() override {
    int fd;
    pid_t xvfb = Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, &fd);
    ASSERT_GT(xvfb, 0);
    std::string display = FirstLine(fd);
    close(fd);
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";
    setenv("DISPLAY", (":" + display).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    pid_t bus = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                  "--address=unix:dir=" + std::string(sandbox_.dir())},
                 &fd);
    ASSERT_GT(bus, 0);
    std::string address = FirstLine(fd);
    close(fd);
    ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // Software drawing, and no accessibility bus to look for.
    setenv("GSK_RENDERER", "cairo", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GTK_A11Y", "none", 1);
    std::string error;
    std::shared_ptr<Presenter> desktop = LoadDesktopPresenter(&error);
    ASSERT_NE(desktop, nullptr) << error;
    SetPresenter(desktop);
  }
  // The server and the bus stay to the end: GTK ends the process when its
  // display goes. They end with it (Spawn).
  void TearDown() override { SetPresenter(nullptr); }

 private:
  trvtest::Sandbox sandbox_;
};

inline const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new Desktop);

// The window with that title once it shows (10 s at most).
inline bool WaitForWindow(const std::string& title, ShownWindow* shown, const std::function<bool(const ShownWindow&)>& until =
                                                                      [](const ShownWindow&) { return true; }) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (ReadDesktopWindow(title, shown) && until(*shown)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

inline const ShownControl* ControlOf(const ShownWindow& window, int id, const std::string& kind = "") {
  for (const ShownControl& c : window.controls) {
    if (c.id == id && (kind.empty() || c.kind == kind)) return &c;
  }
  return nullptr;
}

// The newest X window of that title, on top, with the keyboard's focus
// (there is no window manager to do either).
inline std::string Focus(const std::string& title) {
  // A window that closes while xdotool walks the window tree ends its
  // search with an X error and no output: search again.
  std::string ids;
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    ids = Command({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
    if (!ids.empty()) break;
    std::this_thread::sleep_for(20ms);
  }
  if (ids.empty()) {
    ADD_FAILURE() << "no window \"" << title << "\" to focus";
    return {};
  }
  ids.pop_back();
  std::string id = ids.substr(ids.rfind('\n') + 1);
  Command({"xdotool", "windowraise", id});
  Command({"xdotool", "windowfocus", "--sync", id});
  return id;
}

inline void Click(const std::string& title, const ShownControl& c) {
  std::string window = Focus(title);
  Command({"xdotool", "mousemove", "--window", window, std::to_string(c.x + c.cx / 2), std::to_string(c.y + c.cy / 2),
       "click", "1"});
}

inline bool WaitFor(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// A watcher as a panel runs it: it takes the items that register.
class Watcher {
 public:
  Watcher() {
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      static const char kXml[] = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
        </interface></node>)xml";
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args,
             GDBusMethodInvocation* invocation, gpointer self) {
            const char* service = nullptr;
            g_variant_get(args, "(&s)", &service);
            static_cast<Watcher*>(self)->items_.push_back(service);
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                   nullptr, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      while (!stop_) g_main_context_iteration(context_, true);
      g_object_unref(bus_);
    });
  }
  ~Watcher() {
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
    g_main_context_unref(context_);
  }
  // The first item registered (10 s at most), read only on the watcher's thread.
  std::string Item() {
    std::string item;
    WaitFor([&] {
      Call([&] { item = items_.empty() ? "" : items_.front(); });
      return !item.empty();
    });
    return item;
  }
  // A call on the bus, as the panel makes it.
  GVariant* Ask(const std::string& service, const char* interface, const char* method, GVariant* args) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus, service.c_str(), "/StatusNotifierItem", interface, method, args,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    return reply;
  }

 private:
  void Call(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    g_main_context_invoke(context_, [](gpointer p) {
      auto* pair = static_cast<std::pair<const std::function<void()>*, std::atomic<bool>*>*>(p);
      (*pair->first)();
      std::atomic<bool>* done = pair->second;
      delete pair;
      *done = true;
      return G_SOURCE_REMOVE;
    }, new std::pair<const std::function<void()>*, std::atomic<bool>*>(&fn, &done));
    while (!done) std::this_thread::sleep_for(5ms);
  }

  GMainContext* context_ = g_main_context_new();
  GDBusConnection* bus_ = nullptr;
  std::atomic<bool> stop_{false};
  std::vector<std::string> items_;
  std::thread thread_;
};

// The tooltip's text of an item, as a panel reads it; empty when it cannot.
inline std::string ToolTip(Watcher& panel, const std::string& item) {
  GVariant* reply = panel.Ask(item, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"));
  if (reply == nullptr) return "";
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const char* title = nullptr;
  g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  std::string tip = title;
  g_variant_unref(value);
  g_variant_unref(reply);
  return tip;
}

// The icon's menu, shown by a right click on the icon, has "About ..."
// (command 40002): a click on it.
inline void ChooseAbout(Watcher& panel, const std::string& item) {
  GVariant* done = panel.Ask(item, "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 10, 10));
  ASSERT_NE(done, nullptr);
  g_variant_unref(done);
  ShownWindow menu;
  ASSERT_TRUE(WaitForWindow("Menu", &menu));
  const ShownControl* about = ControlOf(menu, 40002, "menuitem");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text, "About ...");
  Click("Menu", *about);
}

}  // namespace desktop_session

#endif  // TREVALO_PLATFORM_GTK_TESTS_DESKTOP_SESSION_H_
