// Starting programs with an argument vector through posix_spawn: no shell
// ever sees the arguments, so a document path cannot change what runs.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "process_internal.h"

extern char** environ;

namespace platform {
namespace {

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Sets up one standard stream of the child; for a pipe, ours gets the
// caller's end. Both ends are close-on-exec, so no other child inherits them.
Status SetUpStream(SpawnSetup& s, int target, Stdio mode, UniqueFd& ours, UniqueFd& theirs) {
  // kInherit leaves the stream shared with us and kNull opens /dev/null, read-only for stdin. For
  // stdin the child gets the read end fds[0] and we keep the write end; for stdout and stderr it
  // is the reverse. dup2 clears close-on-exec on the target number only.
  if (mode == Stdio::kInherit) return Status();
  if (mode == Stdio::kNull) {
    int flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null", flags, 0);
    return Status();
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return ErrnoStatus(errno, "pipe");
  }
  bool child_reads = target == STDIN_FILENO;
  theirs.reset(fds[child_reads ? 0 : 1]);
  ours.reset(fds[child_reads ? 1 : 0]);
  posix_spawn_file_actions_adddup2(&s.actions, theirs.get(), target);
  return Status();
}

}  // namespace

Result<Child> Spawn(const SpawnOptions& options) {
  if (options.argv.empty()) return Status::Error(ERROR_INVALID_PARAMETER, "no program to start");
  // A missing or non-executable program fails here with FindProgram's code, before any pipe is
  // made.
  Result<std::string> program = FindProgram(options.argv[0]);
  if (!program.ok()) return program.status();

  SpawnSetup s;
  Child child;
  // The child's ends stay open until posix_spawn has run and close when Spawn returns, leaving us
  // only our own ends, so the child sees end of input once child.in closes.
  UniqueFd their_in, their_out, their_err;
  // All three set-ups run before the loop checks them; the first failure is returned and any pipes
  // already made close with their UniqueFds.
  for (Status st : {SetUpStream(s, STDIN_FILENO, options.in, child.in, their_in),
                    SetUpStream(s, STDOUT_FILENO, options.out, child.out, their_out),
                    SetUpStream(s, STDERR_FILENO, options.err, child.err, their_err)}) {
    if (!st.ok()) return st;
  }
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&s.actions, options.working_directory.c_str());
  }
  // The child starts with default signal handling and nothing blocked,
  // whatever this process has set up for itself.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // With detach the child gets a new session and process group of its own.
  if (options.detach) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&s.attr, flags);

  std::vector<char*> argv;
  for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn returns its error rather than setting errno.
  int err = posix_spawn(&pid, program->c_str(), &s.actions, &s.attr, argv.data(), environ);
  if (err != 0) {
    return ErrnoStatus(err, *program + ": cannot start");
  }
  // Our own child: its id cannot be reused before we reap it.
  UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd.valid()) {
    err = errno;
    // A child without a handle cannot be returned, so it is killed and reaped here.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return ErrnoStatus(err, *program + ": no handle");
  }
  child.process = ProcessAccess::Make(std::move(pidfd), pid, true);
  return child;
}

namespace {

// Writes to a pipe whose reader may be gone without dying of SIGPIPE: the
// signal is blocked for this thread and a pending one consumed.
ssize_t WriteNoSignal(int fd, const char* data, size_t size) {
  // With SIGPIPE blocked, a write to a pipe without a reader fails with EPIPE and the signal stays
  // pending; sigtimedwait with a zero timeout takes it before the old mask returns, else it would
  // arrive then. errno is kept across these calls.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n = write(fd, data, size);
  int err = errno;
  if (n < 0 && err == EPIPE) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

}  // namespace

Result<RunResult> RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  // Stdin is /dev/null when there is no input, else a pipe; stdout is piped and stderr discarded.
  SpawnOptions spawn{argv, options.working_directory, options.input.empty() ? Stdio::kNull : Stdio::kPipe,
                     Stdio::kPipe, Stdio::kNull, false};
  Result<Child> started = Spawn(spawn);
  if (!started.ok()) return started.status();
  Child& child = *started;
  // Non-blocking, so a large input never stalls the loop while the program waits for its output to
  // be read.
  if (child.in.valid()) fcntl(child.in.get(), F_SETFL, O_NONBLOCK);

  using Clock = std::chrono::steady_clock;
  const bool limited = options.timeout.count() >= 0;
  const Clock::time_point deadline = Clock::now() + (limited ? options.timeout : std::chrono::milliseconds(0));
  RunResult result;
  size_t written = 0;
  char buf[65536];
  while (child.out.valid()) {
    pollfd fds[2] = {{child.out.get(), POLLIN, 0}, {child.in.get(), POLLOUT, 0}};
    int ms = -1;
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ms = static_cast<int>(std::max<int64_t>(left, 0));
    }
    // Once stdin is closed only stdout is polled.
    int n = poll(fds, child.in.valid() ? 2 : 1, ms);
    if (n < 0 && errno == EINTR) continue;
    // No ready descriptor means the deadline passed: the program is killed and reaped before the
    // timeout is reported.
    if (n == 0) {
      (void)child.process.Terminate();
      (void)child.process.Wait();
      return Status::Error(WAIT_TIMEOUT, argv[0] + ": did not finish within " +
                                             std::to_string(options.timeout.count()) + " ms");
    }
    if (child.in.valid() && fds[1].revents) {
      ssize_t w = WriteNoSignal(child.in.get(), options.input.data() + written, options.input.size() - written);
      // A program may stop reading early; what it wrote still counts.
      if (w > 0) written += static_cast<size_t>(w);
      // EAGAIN means the pipe is full for now; any other error, such as EPIPE after the program
      // stopped reading, closes stdin, as does the last byte, giving the program end of input.
      if (w < 0 && errno != EAGAIN) child.in.reset();
      if (written == options.input.size()) child.in.reset();
    }
    if (fds[0].revents) {
      ssize_t r = read(child.out.get(), buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        child.out.reset();
        break;
      }
      // With limit 1000, 990 bytes held and 4096 read, room is 10: those are kept and the program
      // is killed. Filling the limit exactly truncates nothing until another byte arrives.
      size_t room = options.output_limit - result.output.size();
      result.output.append(buf, std::min(room, static_cast<size_t>(r)));
      if (static_cast<size_t>(r) > room) {
        result.truncated = true;
        (void)child.process.Terminate();
        break;
      }
    }
  }
  child.in.reset();
  child.out.reset();
  // Only the time left before the deadline is waited; a truncated program was killed, so it is
  // waited for without limit.
  Status waited = child.process.Wait(limited && !result.truncated
                                         ? std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        deadline - Clock::now()),
                                                    std::chrono::milliseconds(0))
                                         : kInfinite);
  if (waited.code() == WAIT_TIMEOUT) {
    (void)child.process.Terminate();
    (void)child.process.Wait();
    return Status::Error(WAIT_TIMEOUT, argv[0] + ": did not finish within " +
                                           std::to_string(options.timeout.count()) + " ms");
  }
  if (!waited.ok()) return waited;
  result.exit_code = child.process.exit_code().value_or(-1);
  return result;
}

}  // namespace platform
