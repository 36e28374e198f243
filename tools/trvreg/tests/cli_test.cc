// The trvreg program itself: exit status and messages on its command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "trvtest/sandbox.h"

// Passed to posix_spawn, so trvreg runs with this test's environment.
extern char** environ;

namespace {

// status stays -1 when the spawn fails or the program does not exit normally.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Reads the whole file as it is.
std::string ReadFile(const std::string& path) {
  return (std::ostringstream() << std::ifstream(path).rdbuf()).str();
}

class TrvregCliTest : public testing::Test {
 protected:
  // Without TREVALO_TEST_BIN the test stops here. dir_ holds the files that capture output.
  void SetUp() override {
    const char* bin = std::getenv("TREVALO_TEST_BIN");
    ASSERT_NE(bin, nullptr) << "TREVALO_TEST_BIN names the folder of the built programs";
    program_ = std::string(bin) + "/trvreg";
    dir_ = sandbox_.dir();
  }

  // Runs trvreg with args (no shell), its output and errors caught in files.
  Outcome Run(const std::vector<std::string>& args) {
    // argv[0] is the program path. The copies supply non-const char pointers that stay valid until
    // the spawn is done.
    std::vector<char*> argv{program_.data()};
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string out = dir_ + "/out", err = dir_ + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a command that reads it finds end of input at once instead
    // of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncated on each run, so the files hold only that run's output.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    Outcome outcome;
    if (posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      // A child that was spawned but ended on a signal also gives -1.
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
  }

  trvtest::Sandbox sandbox_;
  std::string program_, dir_;
};

TEST_F(TrvregCliTest, ExitStatusAndMessages) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of standard error
  };
  // The cases run in order against the same sandbox store. The failing set cases must write
  // nothing, and the "--" case writes the value "-dash". The query after the loop checks that this
  // is the only value in HKCU\App.
  const Case kCases[] = {
      {{"set", "HKCU\\App", "n", "--dword", "4294967296"}, 1,
       "trvreg: bad --dword: number out of range"},
      {{"set", "HKCU\\App", "n", "--binary", "abc"}, 1, "trvreg: bad --binary: odd number"},
      {{"set", "HKXX\\App", "n", "--sz", "x"}, 1, "trvreg: set: unknown hive \"HKXX\""},
      {{"set", "HKCU\\App", "n"}, 2, "trvreg: set takes exactly one of"},
      {{"set", "HKCU\\App", "n", "--sz", "a", "--dword", "1"}, 2, "trvreg: set takes exactly"},
      {{"query", "HKCU\\Absent"}, 1, "trvreg: query: cannot open HKEY_CURRENT_USER\\Absent: "},
      {{"query", "--dword", "1", "HKCU"}, 2, "trvreg: --dword belongs to the set command"},
      {{"import", "/nonexistent/file"}, 1, "trvreg: import: cannot open /nonexistent/file"},
      {{"delete"}, 2, "trvreg: wrong number of arguments for delete"},
      {{"--frobnicate"}, 2, "trvreg: bad option: --frobnicate"},
      {{"frob"}, 2, "trvreg: unknown command: frob"},
      {{}, 2, "trvreg: no command given"},
      {{"--machine", "nowhere", "query", "HKLM"}, 1, "trvreg: query: cannot reach machine"},
      {{"--help"}, 0, ""},
      {{"set", "HKCU\\App", "--sz", "x", "--", "-dash"}, 0, ""},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    // Failure messages then name the arguments of the failing case.
    SCOPED_TRACE(line);
    Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, c.status);
    // Only the start of standard error is compared. An empty expectation requires that nothing at
    // all was written there.
    EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err) << outcome.err;
    if (c.err.empty()) {
      EXPECT_EQ(outcome.err, "");
    }
  }
  Outcome query = Run({"query", "HKCU\\App"});
  // The REG_SZ data is shown without its terminating zero.
  EXPECT_EQ(query.out, "HKEY_CURRENT_USER\\App\n  values:\n    -dash    REG_SZ    x\n");
}

}  // namespace
