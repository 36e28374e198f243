// Processes: starting programs with an argument vector (never through a
// shell), handles to running processes, the process list, waiting and exit
// codes; the temporary directory and unique temporary files; the user's
// runtime directory.
//
// Failures come back as a Status with a system error code (error_codes.h)
// and a message naming the program, process or path.
#ifndef TREVALO_PLATFORM_PROCESS_H_
#define TREVALO_PLATFORM_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "platform/unique_fd.h"

namespace platform {

// A wait that ran out of time answers WAIT_TIMEOUT (the original's number).
inline constexpr uint32_t WAIT_TIMEOUT = 258;
// Waits without limit.
inline constexpr std::chrono::milliseconds kInfinite{-1};

// A handle to a running (or ended, not yet reaped) process: owns a pidfd,
// so it keeps naming the same process even after its id is reused.
class Process final {
 public:
  Process() = default;
  Process(Process&&) noexcept = default;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Never waits: a child still running is handed to a background reaper so
  // that it leaves no zombie when it ends.
  ~Process();

  // Opens a process of the calling user by id. ERROR_INVALID_PARAMETER when
  // there is no such process, ERROR_ACCESS_DENIED when it belongs to another
  // user (also for root: a lookup never hands out another user's process).
  static Result<Process> Open(pid_t pid);

  bool valid() const { return pidfd_.valid(); }
  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_.get(); }

  // Waits until the process ends or timeout passes. OK when it ended;
  // WAIT_TIMEOUT when it still runs.
  Status Wait(std::chrono::milliseconds timeout = kInfinite);
  // True while the process has not ended.
  bool Running() const;
  // The exit code once Wait succeeded, for a child started by Spawn: its
  // exit status, or 128 + signal number when a signal ended it. A process
  // opened by id is not our child: its code goes to its parent (nullopt).
  std::optional<int> exit_code() const { return exit_code_; }

  // Ends the process at once (SIGKILL). OK when it had ended already.
  Status Terminate();

 private:
  friend struct ProcessAccess;
  void Release();
  UniqueFd pidfd_;
  pid_t pid_ = -1;
  bool child_ = false;
  std::optional<int> exit_code_;
};

// What the started program's standard streams are.
enum class Stdio : int {
  kInherit = 0,  // the caller's own stream
  kNull = 1,     // /dev/null
  kPipe = 2,     // a pipe whose other end the caller gets
};

struct SpawnOptions {
  // argv[0] is the program: a path when it holds "/", else a name searched
  // along PATH (FindProgram). Each element reaches the program unchanged.
  std::vector<std::string> argv{};
  std::string working_directory{};  // empty: the caller's
  Stdio in = Stdio::kInherit;
  Stdio out = Stdio::kInherit;
  Stdio err = Stdio::kInherit;
  // Own session and process group: a viewer or indexer started for the user
  // outlives the caller's terminal.
  bool detach = false;
};

struct Child {
  Process process;
  UniqueFd in;   // write end, when SpawnOptions::in was kPipe
  UniqueFd out;  // read end, when SpawnOptions::out was kPipe
  UniqueFd err;  // read end, when SpawnOptions::err was kPipe
};

// Starts a program (posix_spawn). ERROR_FILE_NOT_FOUND when the program is
// not found, ERROR_ACCESS_DENIED when it cannot be executed,
// ERROR_INVALID_PARAMETER for an empty argv.
Result<Child> Spawn(const SpawnOptions& options);

struct RunOptions {
  std::string input{};                        // written to the program's stdin
  size_t output_limit = 64 * 1024 * 1024;     // bytes of stdout kept
  std::chrono::milliseconds timeout = kInfinite;
  std::string working_directory{};
};

struct RunResult {
  int exit_code = 0;       // as Process::exit_code
  std::string output;      // stdout, at most output_limit bytes
  bool truncated = false;  // output went past the limit: the program was ended
};

// Runs a program to its end, feeding input and collecting its stdout (its
// stderr goes to /dev/null). A program that writes more than output_limit is
// ended and its first output_limit bytes come back with truncated set. One
// that runs past the timeout is ended; the result is WAIT_TIMEOUT.
Result<RunResult> RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// The full path of an executable file: name itself when it holds "/", else
// the first match along PATH. A name ending in ".exe" (any case), as the
// toolkit's command lines name programs, is also found without that
// extension: "x.exe" first, then "x", in each place. ERROR_FILE_NOT_FOUND
// when there is none, ERROR_ACCESS_DENIED for a path that is there but may
// not be executed. Spawn finds argv[0] this way.
Result<std::string> FindProgram(std::string_view name);

// One running process, as /proc shows it.
struct ProcessEntry {
  pid_t pid = 0;
  uid_t uid = 0;     // real user id of its owner
  std::string name;  // program file name without directory: basename of
                     // /proc/<pid>/exe, or its comm when exe is unreadable
};

// The processes in ascending id order. Processes that end while the list is
// read are left out.
std::vector<ProcessEntry> ListProcesses();

// The temporary directory: $TMPDIR when set and not empty, else "/tmp/";
// always with a trailing "/".
std::string GetTempPath();

// Creates a new empty file dir + prefix + six unique characters + ".tmp"
// (mode 0600) and returns its path. dir with or without trailing "/".
Result<std::string> CreateTempFile(std::string_view dir, std::string_view prefix);

// The calling user's private runtime directory, with a trailing "/":
// $TREVALO_RUNTIME_DIR, else $XDG_RUNTIME_DIR/trevalo/, else
// /tmp/trevalo-<uid>/. Created mode 0700 when missing; refused
// (ERROR_ACCESS_DENIED) when it belongs to another user or others may write
// to it. Named mutexes and the desktop's windows live there.
Result<std::string> GetRuntimeDirectory();

// The start time of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat), which together with its id names it uniquely; nullopt
// when there is no such process.
std::optional<uint64_t> ProcessStartTime(pid_t pid);

}  // namespace platform

#endif  // TREVALO_PLATFORM_PROCESS_H_
