/*
 * Spawns program directly with posix_spawn, standard input on /dev/null and standard output and
 * error sharing one pipe, reads that pipe to its end and then reaps the child; a pipe or spawn
 * failure returns an error status instead.
 */
#include "run_script.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_codes.h"

extern char** environ;

namespace testdir {

platform::Result<ScriptOutput> RunScript(const std::string& program, const std::vector<std::string>& args) {
  // argv needs non-const char*, so the program and arguments are copied into strings this function
  // owns and lends data() from.
  std::vector<std::string> copy = args;
  std::string path = program;
  std::vector<char*> argv = {path.data()};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return platform::Status::Error(platform::ERROR_GEN_FAILURE, std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end here, or the read loop would never see end of file after the
  // child exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return platform::Status::Error(platform::ERROR_FILE_NOT_FOUND, path + ": " + std::strerror(rc));
  }
  ScriptOutput out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      out.text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace testdir
