// Line input from the terminal that can be woken and that keeps a modal
// caller's thread answering.
#include "terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/message_queue.h"

namespace platform {

LineRead ReadTerminalLine(int fd, std::string* line, int wake_fd, bool serve_messages) {
  line->clear();
  // A thread in a modal wait must still answer SendMessage from other
  // threads; those arrive while it peeks at its queue, hence the short polls.
  const int timeout_ms = serve_messages ? 20 : -1;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int n = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0 && errno != EINTR) return line->empty() ? LineRead::kEnd : LineRead::kLine;
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) return LineRead::kWoken;
    if (n > 0 && fds[0].revents) {
      char c;
      ssize_t got = read(fd, &c, 1);
      if (got == 1 && c != '\n') {
        line->push_back(c);
        continue;
      }
      if (got == 1) return LineRead::kLine;
      if (got < 0 && errno == EINTR) continue;
      return line->empty() ? LineRead::kEnd : LineRead::kLine;
    }
    if (serve_messages) {
      MSG msg;
      PeekMessage(&msg, nullptr, PM_NOREMOVE);
    }
  }
}

}  // namespace platform
