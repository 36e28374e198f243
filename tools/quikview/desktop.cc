// The desktop's opener, and the wait for the document's application: the
// openers start it and return, so the processes holding the file tell how
// long it is in use.
#include "desktop.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace quikview {
namespace {

using std::chrono::steady_clock;

// How long an application may take to open the file before quikview stops
// waiting for it, and how often it looks.
constexpr std::chrono::seconds kStartGrace{30};
constexpr std::chrono::milliseconds kPoll{250};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when another process of this user has the file open.
bool HeldByAnother(const struct stat& file) {
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool held = false;
  while (dirent* p = readdir(proc)) {
    if (held || p->d_name[0] < '1' || p->d_name[0] > '9' || self == p->d_name) continue;
    const std::string fds = std::string("/proc/") + p->d_name + "/fd";
    DIR* dir = opendir(fds.c_str());  // only the user's own processes open
    if (dir == nullptr) continue;
    while (dirent* f = readdir(dir)) {
      struct stat st;
      if (f->d_name[0] != '.' && stat((fds + "/" + f->d_name).c_str(), &st) == 0 && SameFile(st, file)) {
        held = true;
        break;
      }
    }
    closedir(dir);
  }
  closedir(proc);
  return held;
}

// Waits until an application has opened the file (at most kStartGrace),
// then until none holds it any more.
void WaitWhileInUse(const std::string& path) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return;
  const steady_clock::time_point give_up = steady_clock::now() + kStartGrace;
  while (!HeldByAnother(file)) {
    if (steady_clock::now() >= give_up) return;
    std::this_thread::sleep_for(kPoll);
  }
  while (HeldByAnother(file)) std::this_thread::sleep_for(kPoll);
}

}  // namespace

bool OpenOnDesktop(const std::string& path, std::string* why) {
  std::vector<std::string> argv;
  if (platform::FindProgram("xdg-open").ok()) {
    argv = {"xdg-open", path};
  } else if (platform::FindProgram("gio").ok()) {
    argv = {"gio", "open", path};
  } else {
    why->clear();
    return false;
  }
  platform::SpawnOptions options;
  options.argv = argv;
  options.in = platform::Stdio::kNull;
  platform::Result<platform::Child> opener = platform::Spawn(options);
  if (!opener.ok()) {
    *why = opener.status().message();
    return false;
  }
  platform::Status waited = opener->process.Wait();
  const int code = opener->process.exit_code().value_or(-1);
  if (!waited.ok() || code != 0) {
    *why = argv[0] + " ended with " + std::to_string(code);
    return false;
  }
  WaitWhileInUse(path);
  return true;
}

}  // namespace quikview
