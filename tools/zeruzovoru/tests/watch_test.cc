// zeruzovoru --watch as people run it for months: its own writes below a
// root start no run, roots added or removed while it runs are followed, and
// a run that cannot write the index is tried again while a signal still
// ends it at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"
#include "trvtest/sandbox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kConfig = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0";
const std::string kRoots = kConfig + "\\Agents\\Folder\\Roots";

void SetValue(const std::string& key, const char* name, uint32_t type, const void* data, uint32_t size) {
  platform::HKEY handle = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, key, platform::KEY_ALL_ACCESS, &handle, nullptr), 0u);
  EXPECT_EQ(platform::RegSetValue(handle, name, type, static_cast<const uint8_t*>(data), size), 0u);
  platform::RegCloseKey(handle);
}
void SetString(const std::string& key, const char* name, const std::string& value) {
  SetValue(key, name, platform::REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1));
}
void SetNumber(const std::string& key, const char* name, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  SetValue(key, name, platform::REG_DWORD, bytes, 4);
}

// Generous bounds: a loaded machine must never fail these tests by slowness.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 600 && !condition(); ++i) std::this_thread::sleep_for(milliseconds(50));
  return condition();
}

unsigned long Hits(const char* query) {
  void* search = nullptr;
  unsigned long total = 0;
  if (IdxStartSearch(&search, query, "", &total) != 0) return 0;
  if (search) IdxEndSearch(search);
  return total;
}

size_t Count(const std::string& path, const std::string& needle) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  size_t count = 0;
  for (size_t at = text.str().find(needle); at != std::string::npos; at = text.str().find(needle, at + 1)) ++count;
  return count;
}

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = sandbox_.dir();
    folder_ = root_ + "/docs";
    index_ = root_ + "/index";
    fs::create_directories(folder_);
    bin_ = std::getenv("TREVALO_TEST_BIN");
    setenv("ZERUZOVORU_TEST_FOLDER", folder_.c_str(), 1);
    setenv("ZERUZOVORU_TEST_READS", (root_ + "/reads").c_str(), 1);
    SetString(kConfig, "LoggingDirectory", root_ + "/");
    const std::string agent = kConfig + "\\Agents\\Folder";
    SetString(agent, "DLL", TREVALO_TEST_HELPERS "/zeruzovoru_test_agent.so");
    SetString(agent, "Name", "Test folder");
    SetNumber(agent, "Type", 0);
    SetNumber(agent, "Enable", 1);
    SetString(kRoots + "\\0", "Path", folder_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ + "/" + name) << text; }

  void Start() {
    SetString(kConfig, "IndexDirectory", index_);
    std::string program = bin_ + "/zeruzovoru";
    char* argv[] = {program.data(), const_cast<char*>("--watch"), const_cast<char*>("--quiet"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (root_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Sends SIGTERM; the exit status, or nothing when it did not end.
  std::optional<int> Stop() {
    kill(pid_, SIGTERM);
    int status = -1;
    bool ended = false;
    WaitFor([&] { return ended = ended || waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return std::nullopt;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  size_t Runs() { return Count(root_ + "/stdout", "zeruzovoru: "); }
  size_t Reads(const std::string& name) { return Count(root_ + "/reads", "/" + name + "\n"); }
  size_t Retries() { return Count(root_ + "/stderr", "next try in"); }

  trvtest::Sandbox sandbox_;
  std::string root_, folder_, index_, bin_;
  pid_t pid_ = 0;
};

// The index and the log below the watched folder: each run writes both (a
// document that cannot be read is logged at every run), which must not
// start the next run.
TEST_F(WatchTest, OwnWritesBelowARootStartNoRun) {
  index_ = folder_ + "/index";
  SetString(kConfig, "LoggingDirectory", folder_ + "/");
  Write("a.txt", "Alpha\nalpha");
  Write("x.bad", "Broken\nbroken");
  Start();
  ASSERT_TRUE(WaitFor([&] { return Runs() == 1; }));
  // Time enough for a run that our writes would have started.
  std::this_thread::sleep_for(milliseconds(3000));
  EXPECT_EQ(Runs(), 1u);
  EXPECT_TRUE(fs::exists(folder_ + "/ZERUZOVORU.LOG"));

  Write("b.txt", "Beta\nbeta");
  ASSERT_TRUE(WaitFor([&] { return Reads("b.txt") == 1; }));
  std::this_thread::sleep_for(milliseconds(3000));
  EXPECT_EQ(Runs(), 2u);
  EXPECT_EQ(Stop(), 0);
}

TEST_F(WatchTest, RootsAddedOrRemovedWhileRunningAreFollowed) {
  Write("a.txt", "Alpha\nalpha");
  const std::string more = root_ + "/more";
  fs::create_directories(more);
  std::ofstream(more + "/d.txt") << "Delta\ndelta";
  Start();
  ASSERT_TRUE(WaitFor([] { return Hits("alpha") == 1; }));
  EXPECT_EQ(Hits("delta"), 0u);

  SetString(kRoots + "\\1", "Path", more);
  EXPECT_TRUE(WaitFor([] { return Hits("delta") == 1; }));
  std::ofstream(more + "/e.txt") << "Epsilon\nepsilon";
  EXPECT_TRUE(WaitFor([] { return Hits("epsilon") == 1; }));

  ASSERT_EQ(platform::RegDeleteTree(HKEY_CURRENT_USER, kRoots + "\\1"), 0u);
  EXPECT_TRUE(WaitFor([] { return Hits("delta") == 0; }));
  EXPECT_EQ(Stop(), 0);
}

// Another writer holds the index: the run fails, is tried again, and goes
// through once the index is free. A signal ends the wait before a retry.
TEST_F(WatchTest, FailedRunIsRetriedAndASignalEndsTheBackOff) {
  Write("a.txt", "Alpha\nalpha");
  auto holder = trvidx::IndexWriter::Open(index_);
  ASSERT_TRUE(holder.ok());
  Start();
  ASSERT_TRUE(WaitFor([&] { return Retries() >= 1; }));
  EXPECT_EQ(Hits("alpha"), 0u);
  holder = platform::Status();
  EXPECT_TRUE(WaitFor([] { return Hits("alpha") == 1; }));
  // The hit is searchable once committed; the summary and the closing of
  // the index come just after.
  EXPECT_TRUE(WaitFor([&] { return Runs() == 1; }));
  const size_t failures = Retries();

  ASSERT_TRUE(WaitFor([&] {
    if (!holder.ok()) holder = trvidx::IndexWriter::Open(index_);
    return holder.ok();
  }));
  Write("b.txt", "Beta\nbeta");
  ASSERT_TRUE(WaitFor([&] { return Retries() > failures; }));
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(Hits("beta"), 0u);
  EXPECT_NE(Count(root_ + "/ZERUZOVORU.LOG", "next try in"), 0u);
}

}  // namespace
