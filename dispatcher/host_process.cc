// Restarting and ending the host process.
#include "host_process.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/process.h"
#include "platform/window.h"

namespace ptvdll {
namespace {

// The arguments this process was started with, as the kernel keeps them.
std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

bool StartHostAgain() {
  std::vector<std::string> args = OwnArguments();
  std::string program = platform::GetModuleFileName(nullptr);
  if (args.empty() || program.empty()) return false;
  // The program this process runs, not whatever its first argument names
  // along PATH now.
  args[0] = program;
  platform::SpawnOptions options;
  options.argv = std::move(args);
  options.in = platform::Stdio::kNull;
  options.detach = true;
  return platform::Spawn(options).ok();
}

void EndWindowOwner(std::string_view caption) {
  platform::HWND window = platform::FindWindow(caption);
  pid_t pid = window ? platform::GetWindowProcessId(window) : 0;
  if (pid == 0 || pid == getpid()) return;
  // Through a handle, so that a process id reused meanwhile is not hit.
  platform::Result<platform::Process> owner = platform::Process::Open(pid);
  if (owner.ok()) syscall(SYS_pidfd_send_signal, owner->pidfd(), SIGTERM, nullptr, 0);
}

void EndHost() {
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace ptvdll
