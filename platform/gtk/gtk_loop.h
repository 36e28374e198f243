// The GTK thread: the one thread that touches GTK, running its main loop
// for the whole process. Everything else hands it work.
#ifndef TREVALO_PLATFORM_GTK_GTK_LOOP_H_
#define TREVALO_PLATFORM_GTK_GTK_LOOP_H_

#include <functional>
#include <string>

namespace platform::gtk {

// Starts the thread and opens the display on it, once per process; false
// with *error when the display cannot be opened (every later call too).
bool StartGtkThread(std::string* error);
bool OnGtkThread();
// Runs fn on the GTK thread, later.
void Post(std::function<void()> fn);
// Runs fn on the GTK thread and waits until it has run (at once when
// called there).
void Call(const std::function<void()>& fn);

}  // namespace platform::gtk

#endif  // TREVALO_PLATFORM_GTK_GTK_LOOP_H_
