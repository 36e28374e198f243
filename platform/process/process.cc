// Process handles over pidfds, and starting programs without a shell.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "process_internal.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

extern char** environ;

namespace platform {

// Spawn passes child = true and Open passes false; that flag decides whether Wait and Release may
// reap the process.
Process ProcessAccess::Make(UniqueFd fd, pid_t pid, bool child) {
  Process p;
  p.pidfd_ = std::move(fd);
  p.pid_ = pid;
  p.child_ = child;
  return p;
}

namespace {

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// The real user id of a process, from /proc/<pid>/status.
std::optional<uid_t> ProcessUid(pid_t pid) {
  // Skips each line whose first word is not "Uid:"; the first number after that key is the real
  // uid. A missing file or line gives nullopt, as for a process that has ended.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "Uid:") {
      uid_t uid;
      if (in >> uid) return uid;
      return std::nullopt;
    }
    in.ignore(4096, '\n');
  }
  return std::nullopt;
}

// A normal exit gives its status, an end by signal 128 plus the signal: exit 42 gives 42, SIGKILL
// gives 137.
int CodeFromSiginfo(const siginfo_t& info) {
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

}  // namespace

// Waits on the pidfd rather than the pid. info starts zeroed because with WNOHANG a child that
// still runs leaves si_pid at 0.
bool ProcessAccess::Reap(Process& p, int options) {
  siginfo_t info{};
  if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(p.pidfd_.get()), &info, WEXITED | options) != 0) {
    return false;
  }
  if (info.si_pid == 0) return false;  // WNOHANG and still running
  p.exit_code_ = CodeFromSiginfo(info);
  return true;
}

Process::~Process() { Release(); }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Release();
    pidfd_ = std::move(other.pidfd_);
    pid_ = other.pid_;
    child_ = other.child_;
    exit_code_ = other.exit_code_;
  }
  return *this;
}

// Only our own child with no exit code and a pidfd needs collecting. If it has not ended yet, a
// detached thread takes over the pidfd, waits through EINTR and closes it, so the handle can go at
// once without leaving a zombie.
void Process::Release() {
  if (!child_ || exit_code_ || !pidfd_.valid()) return;
  if (ProcessAccess::Reap(*this, WNOHANG)) return;
  // A program started for the user (a viewer) may run on long after its
  // handle is gone; someone must collect its exit status.
  int fd = pidfd_.release();
  std::thread([fd] {
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info, WEXITED) != 0 && errno == EINTR) {
    }
    close(fd);
  }).detach();
}

// Refuses in order: an id that is not positive, no process behind a pidfd (ESRCH), no readable
// /proc entry, and another real uid.
Result<Process> Process::Open(pid_t pid) {
  std::string what = "process " + std::to_string(pid);
  if (pid <= 0) return Status::Error(ERROR_INVALID_PARAMETER, what + ": not a process id");
  UniqueFd fd(PidfdOpen(pid));
  if (!fd.valid()) {
    int err = errno;
    if (err == ESRCH) return Status::Error(ERROR_INVALID_PARAMETER, what + ": no such process");
    return ErrnoStatus(err, what);
  }
  std::optional<uid_t> uid = ProcessUid(pid);
  if (!uid) return Status::Error(ERROR_INVALID_PARAMETER, what + ": no such process");
  if (*uid != getuid()) return Status::Error(ERROR_ACCESS_DENIED, what + ": belongs to another user");
  return ProcessAccess::Make(std::move(fd), pid, false);
}

// The pidfd turns readable when the process ends, so polling works for opened processes too; only
// children are then reaped, which sets exit_code_.
Status Process::Wait(std::chrono::milliseconds timeout) {
  if (!valid()) return Status::Error(ERROR_INVALID_HANDLE, "no process");
  if (exit_code_) return Status();
  pollfd p{pidfd_.get(), POLLIN, 0};
  // A negative timeout waits without limit; others are capped to fit poll's int, so 5,000,000,000
  // ms becomes 2,147,483,647.
  int ms = timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), INT32_MAX));
  int n;
  while ((n = poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  if (n < 0) return ErrnoStatus(errno, "process " + std::to_string(pid_));
  if (n == 0) {
    return Status::Error(WAIT_TIMEOUT, "process " + std::to_string(pid_) + " still runs");
  }
  if (child_ && !ProcessAccess::Reap(*this, 0)) return ErrnoStatus(errno, "process " + std::to_string(pid_));
  return Status();
}

// A zero-timeout poll returns 0 only while the pidfd is not yet readable.
bool Process::Running() const {
  if (!valid() || exit_code_) return false;
  pollfd p{pidfd_.get(), POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

// SIGKILL goes through the pidfd, so it reaches only this process; ESRCH means it has ended and
// counts as success. Wait collects the end.
Status Process::Terminate() {
  if (!valid()) return Status::Error(ERROR_INVALID_HANDLE, "no process");
  if (exit_code_) return Status();
  if (syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
    return ErrnoStatus(errno, "process " + std::to_string(pid_));
  }
  return Status();
}

namespace {

bool Executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The names a program may have: itself, and for a name ending in ".exe" (as
// the toolkit's command lines name programs) the name without it.
std::vector<std::string> ProgramNames(const std::string& file) {
  constexpr std::string_view kExe = ".exe";
  std::vector<std::string> names = {file};
  if (file.size() > kExe.size() && strcasecmp(file.c_str() + file.size() - kExe.size(), kExe.data()) == 0 &&
      file[file.size() - kExe.size() - 1] != '/') {
    names.push_back(file.substr(0, file.size() - kExe.size()));
  }
  return names;
}

}  // namespace

// A name with a slash is a path: an executable candidate wins, and one that merely exists gives
// ERROR_ACCESS_DENIED. A bare name is searched along PATH, and in each folder the name as given
// comes before its form without .exe.
Result<std::string> FindProgram(std::string_view name) {
  std::string file(name);
  if (file.empty()) return Status::Error(ERROR_FILE_NOT_FOUND, "empty program name");
  const std::vector<std::string> names = ProgramNames(file);
  if (file.find('/') != std::string::npos) {
    for (const std::string& candidate : names)
      if (Executable(candidate)) return candidate;
    for (const std::string& candidate : names)
      if (access(candidate.c_str(), F_OK) == 0)
        return Status::Error(ERROR_ACCESS_DENIED, candidate + ": not an executable program");
    return Status::Error(ERROR_FILE_NOT_FOUND, file + ": no such program");
  }
  const char* env = getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon yield a last empty element: "/a:" gives "/a" then "", and
  // "/a::/b" gives "/a", "" and "/b".
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty element means the current directory, as for the shell.
    for (const std::string& candidate_name : names) {
      std::string candidate = (dir.empty() ? "." : dir) + "/" + candidate_name;
      if (Executable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return Status::Error(ERROR_FILE_NOT_FOUND, file + ": not found along PATH");
}

}  // namespace platform
