// Choosing how a file is shown, and the checks every way shares.
#include "show.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "desktop.h"
#include "terminal.h"

namespace quikview {
namespace {

bool DesktopSession() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int ShowFile(const std::string& path, FILE* err) {
  if (path.empty()) {
    std::fprintf(err, "quikview: no file to show (the document's location is not known)\n");
    return 1;
  }
  // Opened, not only looked at: a file that cannot be read cannot be shown.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::fprintf(err, "quikview: %s: cannot show it: %s\n", path.c_str(), std::strerror(errno));
    if (fd >= 0) close(fd);
    return 1;
  }
  close(fd);
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(err, "quikview: %s: cannot show it: not a file\n", path.c_str());
    return 1;
  }
  std::string why;
  if (DesktopSession()) {
    if (OpenOnDesktop(path, &why)) return 0;
    // Only a desktop without an opener falls back to the terminal.
    if (!why.empty()) {
      std::fprintf(err, "quikview: %s: the desktop could not open it: %s\n", path.c_str(), why.c_str());
      return 1;
    }
  }
  if (ShowOnTerminal(path, &why)) return 0;
  std::fprintf(err, "quikview: %s: cannot show it: %s\n", path.c_str(), why.c_str());
  return 1;
}

}  // namespace quikview
