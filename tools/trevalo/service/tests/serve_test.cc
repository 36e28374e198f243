// trevalo serve end to end: a small collection indexed by the real indexer,
// searched by trevalo commands through the service and without it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "platform/process.h"
#include "trvtest/sandbox.h"

namespace trevalo {
namespace {

std::string Bin() { return std::getenv("TREVALO_TEST_BIN"); }
std::string Docs() { return trvtest::ProcessSandboxDir() + "/docs"; }

// trevalo with these arguments: its exit code and what it printed on
// standard output and standard error.
struct Ran {
  int exit_code = -1;
  std::string output;
};
Ran Trevalo(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", Bin() + "/trevalo"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::Result<platform::RunResult> run = platform::RunProgram(argv);
  EXPECT_TRUE(run.ok()) << run.status().message();
  return run.ok() ? Ran{run->exit_code, run->output} : Ran{};
}

// Searches whose replies must not depend on where they run.
const std::vector<std::vector<std::string>> kCommands = {
    {"--raw", "search", "common"},
    {"--raw", "search", "--page", "2", "--size", "5", "common"},
    {"--raw", "search", "--advanced", "--rank", "tart", "pear | apple"},
    {"--raw", "search", "zebra"},
    {"search", "--from", "1/5/2020", "--to", "1/8/2020", "common"},
    {"agents"},
};

// The first line of a pipe, read byte by byte so nothing behind it is taken.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

class Serve : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::filesystem::create_directories(Docs());
    for (int i = 1; i <= 12; ++i) {
      std::ofstream(Docs() + "/note" + std::to_string(i) + ".txt") << "common words of note alpha" << i << "\n";
    }
    std::ofstream(Docs() + "/pie.md") << "# Apple pie\n\nA recipe for apple pie with cinnamon.\n";
    std::ofstream(Docs() + "/tart.html") << "<html><head><title>Pear tart</title></head><body>pear tart</body></html>";
    ASSERT_EQ(Trevalo({"add", Docs()}).exit_code, 0);
    platform::Result<platform::RunResult> indexed = platform::RunProgram({Bin() + "/zeruzovoru", "--quiet"});
    ASSERT_TRUE(indexed.ok() && indexed->exit_code == 0);
    // Before any service runs: the replies of this process's own searches.
    for (const auto& command : kCommands) expected_.push_back(Trevalo(command));
    ASSERT_EQ(expected_[0].output.substr(0, 13), "docs=1 10 12\n") << expected_[0].output;
  }

  void TearDown() override {
    if (serve_.process.valid()) Stop();
  }

  void StartServe() {
    platform::SpawnOptions options;
    options.argv = {Bin() + "/trevalo", "serve"};
    options.out = platform::Stdio::kPipe;
    options.err = platform::Stdio::kPipe;
    platform::Result<platform::Child> child = platform::Spawn(options);
    ASSERT_TRUE(child.ok()) << child.status().message();
    serve_ = std::move(child).value();
    socket_ = std::string(std::getenv("TREVALO_RUNTIME_DIR")) + kSocketName;
    ASSERT_EQ(ReadLine(serve_.out.get()), "serving searches at " + socket_);
  }

  // Stops the service as a session's end would; what it printed on
  // standard error.
  std::string Stop() {
    kill(serve_.process.pid(), SIGTERM);
    std::string printed = ReadAll(serve_.err.get());
    EXPECT_TRUE(serve_.process.Wait().ok());
    EXPECT_EQ(serve_.process.exit_code(), 0) << printed;
    serve_ = {};
    return printed;
  }

  static inline std::vector<Ran> expected_;
  platform::Child serve_;
  std::string socket_;
};

TEST_F(Serve, TwoClientsAtOnceGetTheRepliesOfASearchWithoutIt) {
  StartServe();
  for (size_t i = 0; i < kCommands.size(); ++i) {
    SCOPED_TRACE(kCommands[i].back());
    std::vector<std::string> forced = kCommands[i];
    forced.insert(forced.begin(), "--server");
    Ran first, second;
    std::thread other([&] { second = Trevalo(forced); });
    first = Trevalo(forced);
    other.join();
    for (const Ran* ran : {&first, &second}) {
      EXPECT_EQ(ran->exit_code, expected_[i].exit_code);
      EXPECT_EQ(ran->output, expected_[i].output);
    }
    // Without --server too, as long as the service runs.
    EXPECT_EQ(Trevalo(kCommands[i]).output, expected_[i].output);
  }
}

TEST_F(Serve, TheDispatcherCountsTheConnections) {
  StartServe();
  {
    platform::Result<ServiceClient> held = ServiceClient::Connect(socket_);
    ASSERT_TRUE(held.ok()) << held.status().message();
    ASSERT_TRUE(held->Call(Op::kGetAgentNames).ok());
    EXPECT_EQ(Trevalo({"search", "--server", "cinnamon"}).exit_code, 0);
  }
  // The dispatcher's icon as the terminal presenter prints it; the rest
  // (which system event sources this machine has) is left aside.
  std::istringstream printed(Stop());
  std::string icon;
  for (std::string line; std::getline(printed, line);) {
    if (line.starts_with("icon ")) icon += line + "\n";
  }
  EXPECT_EQ(icon,
            "icon added: Trevalo CD-ROM Query Dispatcher\n"
            "icon changed: Trevalo Query Dispatcher - 1 Connection\n"
            "icon changed: Trevalo Query Dispatcher - 2 Connections\n"
            "icon changed: Trevalo Query Dispatcher - 1 Connection\n"
            "icon changed: Trevalo CD-ROM Query Dispatcher\n");
  // The service took its socket along.
  EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(Serve, WithoutAServiceOnlyServerSearchesFail) {
  Ran forced = Trevalo({"search", "--server", "common"});
  EXPECT_EQ(forced.exit_code, 1);
  EXPECT_EQ(forced.output,
            "trevalo: search: no search service is running (start one with \"trevalo serve\")\n");
  EXPECT_EQ(Trevalo({"--raw", "search", "common"}).output, expected_[0].output);
}

}  // namespace
}  // namespace trevalo
