#include "gtk_loop.h"

#include "gtk_headers.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::gtk {

namespace {

std::once_flag start_once;
bool started = false;
std::string start_error;
std::thread::id gtk_thread;

gboolean RunPosted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

void Start() {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // GTK takes the thread that opens the display as its own; the thread is
  // never joined: the loop serves until the process ends.
  std::thread([&] {
    bool ok = gtk_init_check();
    {
      std::lock_guard lock(mu);
      gtk_thread = std::this_thread::get_id();
      started = ok;
      if (!ok) start_error = "cannot open the display";
      done = true;
      cv.notify_one();  // under the lock: Start's frame goes once it sees done
    }
    if (!ok) return;
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    g_main_loop_run(loop);
  }).detach();
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return done; });
}

}  // namespace

bool StartGtkThread(std::string* error) {
  std::call_once(start_once, Start);
  if (!started && error) *error = start_error;
  return started;
}

bool OnGtkThread() { return started && std::this_thread::get_id() == gtk_thread; }

void Post(std::function<void()> fn) {
  // Always later, even from the GTK thread: a handler that posts is not re-entered.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunPosted, new std::function<void()>(std::move(fn)), nullptr);
}

void Call(const std::function<void()>& fn) {
  if (OnGtkThread()) {
    fn();
    return;
  }
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Post([&] {
    fn();
    std::lock_guard lock(mu);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return done; });
}

}  // namespace platform::gtk
