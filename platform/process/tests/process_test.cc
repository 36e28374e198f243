/*
 * Runs real programs from /bin and PATH to test the process layer. RunProgram and Spawn are
 * checked for argument passing, exit codes, start failures, piped input, output limits and
 * timeouts. Process is checked for waiting, killing, opening by id and reaping dropped children.
 * Further tests cover the /proc process list, FindProgram's PATH and .exe search, temporary files
 * and the runtime directory. TempDir and ScopedEnv give a test its own folder or environment and
 * undo both at scope end, and ProcessStartTime finding nothing shows a process is gone and reaped.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/error_codes.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;

// A scratch folder removed with everything in it.
class TempDir {
 public:
  // mkdtemp fills in the six X's in place and creates the folder with mode 0700; the destructor
  // deletes it with everything in it.
  TempDir() {
    std::string tmpl = fs::temp_directory_path().string() + "/plat-proc-XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // old_ stays empty when the variable was unset, so the destructor unsets it again instead of
  // setting an empty string; a null value unsets it for the scope. name_ must outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// echo joins its arguments with one blank, so the trailing empty argument shows as a blank before
// the newline; any shell expansion or splitting would change the output.
TEST(Spawn, ArgumentsReachTheProgramUnchanged) {
  // Every one of these would mean something else to a shell.
  const std::vector<std::string> kArgs = {
      "two words", "\"double\"", "'single'", "$HOME", "`id`", "$(id)", "a;b", "a|b", "a&&b", "*",
      "> out", "back\\slash", "",
  };
  std::vector<std::string> argv = {"/bin/echo"};
  std::string expected;
  for (const std::string& a : kArgs) {
    argv.push_back(a);
    expected += (expected.empty() ? "" : " ") + a;
  }
  auto r = platform::RunProgram(argv);
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->output, expected + "\n");
  EXPECT_EQ(r->exit_code, 0);
}

TEST(Spawn, ExitCodes) {
  struct Case {
    std::vector<std::string> argv;
    int code;
  };
  // Bare names are found along PATH. sh killing itself with SIGTERM must come back as 128 + 15 =
  // 143.
  const Case kCases[] = {
      {{"true"}, 0},
      {{"false"}, 1},
      {{"sh", "-c", "exit 42"}, 42},
      {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},  // ended by a signal
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argv.back());
    auto r = platform::RunProgram(c.argv);
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->exit_code, c.code);
  }
}

TEST(Spawn, FailuresToStart) {
  TempDir dir;
  std::string plain = dir.path() + "/plain";
  FILE* f = fopen(plain.c_str(), "w");
  fclose(f);
  struct Case {
    std::vector<std::string> argv;
    uint32_t code;
  };
  const Case kCases[] = {
      {{}, platform::ERROR_INVALID_PARAMETER},
      {{"trevalo-no-such-program"}, platform::ERROR_FILE_NOT_FOUND},
      {{dir.path() + "/missing"}, platform::ERROR_FILE_NOT_FOUND},
      {{plain}, platform::ERROR_ACCESS_DENIED},  // there, but not executable
      {{dir.path()}, platform::ERROR_ACCESS_DENIED},  // a directory
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv[0]);
    auto r = platform::Spawn({c.argv});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().code(), c.code);
  }
}

TEST(Spawn, InputAndWorkingDirectory) {
  // 300000 bytes exceed the pipe, so RunProgram must read cat's output while it still writes; the
  // s literal keeps the embedded NUL, which must pass through unchanged.
  std::string input(300000, 'x');  // more than a pipe holds
  input += "\n\0end"s;
  auto r = platform::RunProgram({"cat"}, {.input = input});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->output, input);

  TempDir dir;
  // Compared with the canonical path, so symbolic links in the temporary folder's path do not
  // matter.
  auto pwd = platform::RunProgram({"pwd"}, {.working_directory = dir.path()});
  ASSERT_TRUE(pwd.ok());
  EXPECT_EQ(pwd->output, fs::canonical(dir.path()).string() + "\n");
}

TEST(Spawn, ProgramThatStopsReadingEarly) {
  // head takes one line and leaves; the rest of the input must not kill us.
  std::string input = "first\n" + std::string(1 << 20, 'y');
  // After head exits, writes of the remaining megabyte fail with EPIPE; the test process must
  // survive that, and head's output must still come back.
  auto r = platform::RunProgram({"head", "-n", "1"}, {.input = input});
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->output, "first\n");
}

TEST(Spawn, OutputLimitEndsTheProgram) {
  // yes never ends by itself; 1000 bytes are exactly 200 copies of "line\n", and the program is
  // killed once more arrives.
  auto r = platform::RunProgram({"yes", "line"}, {.output_limit = 1000});
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_TRUE(r->truncated);
  EXPECT_EQ(r->output.size(), 1000u);
  EXPECT_EQ(r->output.substr(0, 10), "line\nline\n");

  auto small = platform::RunProgram({"echo", "short"}, {.output_limit = 1000});
  ASSERT_TRUE(small.ok());
  EXPECT_FALSE(small->truncated);
}

TEST(Spawn, TimeoutEndsTheProgram) {
  TempDir dir;
  std::string marker = dir.path() + "/pid";
  // sh writes its own pid, then exec keeps that pid for sleep, so the marker names the process the
  // 300 ms timeout must kill.
  auto r = platform::RunProgram({"sh", "-c", "echo $$ > " + marker + "; exec sleep 60"}, {.timeout = 300ms});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().code(), platform::WAIT_TIMEOUT);
  // The program is gone and reaped, not left running.
  FILE* f = fopen(marker.c_str(), "r");
  ASSERT_NE(f, nullptr);
  int pid = 0;
  ASSERT_EQ(fscanf(f, "%d", &pid), 1);
  fclose(f);
  EXPECT_FALSE(platform::ProcessStartTime(pid).has_value());
}

TEST(Process, WaitTimeoutThenTerminate) {
  auto child = platform::Spawn({{"sleep", "60"}});
  ASSERT_TRUE(child.ok());
  platform::Process& p = child->process;
  // The 50 ms wait times out with no exit code; after SIGKILL the exit code is 128 + 9. A second
  // Terminate succeeds because the handle already has its exit code.
  EXPECT_EQ(p.Wait(50ms).code(), platform::WAIT_TIMEOUT);
  EXPECT_TRUE(p.Running());
  EXPECT_FALSE(p.exit_code().has_value());
  EXPECT_TRUE(p.Terminate().ok());
  EXPECT_TRUE(p.Wait().ok());
  EXPECT_FALSE(p.Running());
  EXPECT_EQ(p.exit_code(), 128 + SIGKILL);
  EXPECT_TRUE(p.Terminate().ok());  // ended already
}

TEST(Process, OpenByIdWaitsWithoutExitCode) {
  auto child = platform::Spawn({{"sleep", "60"}});
  ASSERT_TRUE(child.ok());
  // Opening our own child's pid gives a second handle that is not a child: its Wait only polls the
  // pidfd and leaves exit_code empty, and the Spawn handle reaps afterwards.
  auto opened = platform::Process::Open(child->process.pid());
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  EXPECT_TRUE(opened->Running());
  EXPECT_TRUE(child->process.Terminate().ok());
  EXPECT_TRUE(opened->Wait(10s).ok());
  EXPECT_FALSE(opened->exit_code().has_value());  // not our child: its parent gets it
  EXPECT_TRUE(child->process.Wait().ok());
}

TEST(Process, OpenRefusals) {
  struct Case {
    pid_t pid;
    uint32_t code;
  };
  // 0 and -5 are refused before any system call; the large id must fail with the same code, which
  // Open gives when no process has that id.
  constexpr Case kCases[] = {{0, platform::ERROR_INVALID_PARAMETER},
                             {-5, platform::ERROR_INVALID_PARAMETER},
                             {0x3FFFFFFF, platform::ERROR_INVALID_PARAMETER}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pid);
    auto r = platform::Process::Open(c.pid);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().code(), c.code);
  }
}

TEST(Process, AnotherUsersProcessIsDenied) {
  // As root, pid 1 may share our uid, so a forked child switches to another uid and writes to the
  // pipe only after setuid worked; the parent opens it only then. pause keeps it alive until it is
  // killed and reaped.
  pid_t other = 1;  // init, when we are not root
  pid_t forked = 0;
  if (getuid() == 0) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    forked = fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) {
      if (setuid(65534) != 0) _exit(1);
      (void)!write(ready[1], "x", 1);
      pause();
      _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    other = forked;
  }
  auto r = platform::Process::Open(other);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status().code(), platform::ERROR_ACCESS_DENIED);
  if (forked > 0) {
    kill(forked, SIGKILL);
    waitpid(forked, nullptr, 0);
  }
}

TEST(Process, DroppedChildIsReaped) {
  // cat waits on its piped stdin, so it still runs when its handle is replaced and Release hands
  // the pidfd to a waiting thread. Closing stdin ends cat, and the loop gives that thread up to
  // 1000 × 10 ms to reap it.
  auto child = platform::Spawn({.argv = {"cat"}, .in = platform::Stdio::kPipe});
  ASSERT_TRUE(child.ok());
  pid_t pid = child->process.pid();
  platform::UniqueFd in = std::move(child->in);
  child->process = platform::Process();  // dropped while cat runs
  in.reset();                            // now cat ends
  // Gone from /proc once reaped; a zombie would stay there.
  for (int i = 0; i < 1000 && platform::ProcessStartTime(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(platform::ProcessStartTime(pid).has_value());
}

TEST(ProcessList, FindsOwnChildByProgramName) {
  TempDir dir;
  std::string program = dir.path() + "/trevalo-sleeper";
  // A copy of sleep under its own name lets the entry be matched by the exe link's base name;
  // copy_file keeps the execute bits.
  fs::copy_file("/bin/sleep", program);
  auto child = platform::Spawn({{program, "60"}});
  ASSERT_TRUE(child.ok()) << child.status().message();
  bool found = false;
  for (const platform::ProcessEntry& e : platform::ListProcesses()) {
    if (e.pid == child->process.pid()) {
      found = true;
      EXPECT_EQ(e.name, "trevalo-sleeper");
      EXPECT_EQ(e.uid, getuid());
    }
  }
  EXPECT_TRUE(found);
  // The program file removed while it runs still gives its name.
  fs::remove(program);
  for (const platform::ProcessEntry& e : platform::ListProcesses()) {
    if (e.pid == child->process.pid()) {
      EXPECT_EQ(e.name, "trevalo-sleeper");
    }
  }
  EXPECT_TRUE(child->process.Terminate().ok());
  EXPECT_TRUE(child->process.Wait().ok());
}

TEST(ProcessList, SortedAndHoldsThisProcess) {
  auto list = platform::ListProcesses();
  ASSERT_FALSE(list.empty());
  bool self = false;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(list[i - 1].pid, list[i].pid);
    }
    if (list[i].pid == getpid()) self = true;
  }
  EXPECT_TRUE(self);
  EXPECT_TRUE(platform::ProcessStartTime(getpid()).has_value());
}

TEST(FindProgram, SearchesPath) {
  TempDir dir;
  std::string tool = dir.path() + "/trevalo-tool";
  FILE* f = fopen(tool.c_str(), "w");
  fputs("#!/bin/sh\necho found\n", f);
  fclose(f);
  chmod(tool.c_str(), 0755);
  // The missing first folder must be skipped, and dir comes before /bin. RunProgram searches PATH
  // the same way, and sh runs the script.
  ScopedEnv path("PATH", ("/nonexistent:" + dir.path() + ":/bin:/usr/bin").c_str());
  auto found = platform::FindProgram("trevalo-tool");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, tool);
  auto r = platform::RunProgram({"trevalo-tool"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->output, "found\n");
  EXPECT_EQ(platform::FindProgram("trevalo-missing").status().code(), platform::ERROR_FILE_NOT_FOUND);
}

// Programs named with ".exe", as the toolkit's command lines name them, are
// found without the extension too; a file that has it wins.
TEST(FindProgram, ExeNamesFoundWithoutTheExtension) {
  TempDir dir;
  auto make = [&](const std::string& name, mode_t mode) {
    std::string path = dir.path() + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    fprintf(f, "#!/bin/sh\necho %s\n", name.c_str());
    fclose(f);
    chmod(path.c_str(), mode);
  };
  make("viewer", 0755);
  make("both.exe", 0755);
  make("both", 0755);
  make("plain", 0644);
  ScopedEnv path("PATH", ("/nonexistent:" + dir.path()).c_str());
  struct Case {
    std::string name;
    uint32_t code;      // 0: found
    std::string found;  // below dir
  };
  // viewer.exe does not exist, so its form without .exe is found, also as a path and as .Exe;
  // both.exe exists and is tried first. VIEWER.EXE would need a file VIEWER, viewerexe has no dot,
  // and .exe alone is too short to lose it. plain.exe leads to plain, which exists without execute
  // bits.
  const Case kCases[] = {
      {"viewer.exe", 0, "/viewer"},
      {dir.path() + "/viewer.exe", 0, "/viewer"},
      {dir.path() + "/viewer.Exe", 0, "/viewer"},
      {"both.exe", 0, "/both.exe"},
      {"viewer", 0, "/viewer"},
      // Only the extension goes; the rest of the name keeps its case.
      {"VIEWER.EXE", platform::ERROR_FILE_NOT_FOUND, ""},
      {"viewerexe", platform::ERROR_FILE_NOT_FOUND, ""},
      {".exe", platform::ERROR_FILE_NOT_FOUND, ""},
      {dir.path() + "/plain.exe", platform::ERROR_ACCESS_DENIED, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto found = platform::FindProgram(c.name);
    if (c.code != 0) {
      EXPECT_EQ(found.status().code(), c.code);
      continue;
    }
    ASSERT_TRUE(found.ok()) << found.status().message();
    EXPECT_EQ(*found, dir.path() + c.found);
  }
  auto r = platform::RunProgram({"viewer.exe"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->output, "viewer\n");
}

TEST(TempFiles, TempPath) {
  struct Case {
    const char* tmpdir;  // null: unset
    const char* path;
  };
  // An empty TMPDIR counts as unset, and a path ending in a slash gets no second one.
  constexpr Case kCases[] = {
      {nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/x/y/", "/x/y/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
    ScopedEnv env("TMPDIR", c.tmpdir);
    EXPECT_EQ(platform::GetTempPath(), c.path);
  }
}

TEST(TempFiles, UniqueFilesWithPrefix) {
  TempDir dir;
  // The folder with and without a trailing slash gives the same dir/PTV prefix; mkstemps creates
  // each file empty with mode 0600.
  for (const std::string& d : {dir.path(), dir.path() + "/"}) {
    auto a = platform::CreateTempFile(d, "PTV");
    auto b = platform::CreateTempFile(d, "PTV");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(*a, *b);
    for (const std::string& path : {*a, *b}) {
      SCOPED_TRACE(path);
      EXPECT_EQ(path.substr(0, dir.path().size() + 4), dir.path() + "/PTV");
      EXPECT_TRUE(path.ends_with(".tmp"));
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_size, 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
  EXPECT_EQ(platform::CreateTempFile(dir.path() + "/missing", "PTV").status().code(),
            platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::CreateTempFile(dir.path(), "../PTV").status().code(), platform::ERROR_INVALID_NAME);
}

// The fresh folder is made with 0700. open_dir needs chmod because mkdir's mode is cut by the
// umask. The link points at a good private folder and is still refused, as lstat sees the link and
// not its target.
TEST(RuntimeDirectory, CreatedPrivateAndChecked) {
  TempDir dir;
  std::string fresh = dir.path() + "/run";
  {
    ScopedEnv env("TREVALO_RUNTIME_DIR", fresh.c_str());
    auto r = platform::GetRuntimeDirectory();
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(*r, fresh + "/");
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  std::string open_dir = dir.path() + "/open";
  mkdir(open_dir.c_str(), 0700);
  chmod(open_dir.c_str(), 0777);
  std::string link = dir.path() + "/link";
  symlink(fresh.c_str(), link.c_str());
  for (const std::string& bad : {open_dir, link}) {
    SCOPED_TRACE(bad);
    ScopedEnv env("TREVALO_RUNTIME_DIR", bad.c_str());
    EXPECT_EQ(platform::GetRuntimeDirectory().status().code(), platform::ERROR_ACCESS_DENIED);
  }
}

}  // namespace
