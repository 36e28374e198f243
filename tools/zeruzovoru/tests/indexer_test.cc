// The indexer program run as people run it: a first run indexes, a second
// over an unchanged collection reads nothing again, changes are picked up,
// unreadable documents are skipped, and --watch follows the folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/window.h"
#include "trvidx/trvidx.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void SetString(platform::HKEY key, const char* name, const std::string& value) {
  ASSERT_EQ(platform::RegSetValue(key, name, platform::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                  static_cast<uint32_t>(value.size() + 1)),
            0u);
}

void SetNumber(platform::HKEY key, const char* name, uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  ASSERT_EQ(platform::RegSetValue(key, name, platform::REG_DWORD, bytes, 4), 0u);
}

class IndexerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zeruzovoru_test.XXXXXX";
    root_ = mkdtemp(pattern);
    folder_ = root_ + "/docs";
    fs::create_directories(folder_);
    bin_ = std::getenv("TREVALO_TEST_BIN");
    setenv("TREVALO_REGISTRY", (root_ + "/registry.db").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    setenv("ZERUZOVORU_TEST_FOLDER", folder_.c_str(), 1);
    setenv("ZERUZOVORU_TEST_READS", (root_ + "/reads").c_str(), 1);
    const std::string config = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0";
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, config, platform::KEY_ALL_ACCESS, &key, nullptr), 0u);
    SetString(key, "IndexDirectory", root_ + "/index");
    SetString(key, "LoggingDirectory", root_);
    platform::RegCloseKey(key);
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, config + "\\Agents\\Folder", platform::KEY_ALL_ACCESS,
                                     &key, nullptr),
              0u);
    SetString(key, "DLL", bin_ + "/zeruzovoru_test_agent.so");
    SetString(key, "Name", "Test folder");
    SetNumber(key, "Type", 0);
    SetNumber(key, "Enable", 1);
    platform::RegCloseKey(key);
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, config + "\\Agents\\Folder\\Roots\\0",
                                     platform::KEY_ALL_ACCESS, &key, nullptr),
              0u);
    SetString(key, "Path", folder_);
    platform::RegCloseKey(key);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name) << text;
  }

  // Runs the indexer to its end; its summary line.
  std::string Index(int* status = nullptr) {
    std::string command = bin_ + "/zeruzovoru --quiet 2>" + root_ + "/stderr";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    int rc = pipe ? pclose(pipe) : -1;
    if (status) *status = rc;
    // Drop the elapsed time, which differs from run to run.
    size_t in = out.rfind(" in ");
    return in == std::string::npos ? out : out.substr(0, in);
  }

  std::string Stderr() {
    std::ifstream err(root_ + "/stderr");
    return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  }

  int Reads() {
    std::ifstream in(root_ + "/reads");
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  static unsigned long Hits(const char* query) {
    void* search = nullptr;
    unsigned long total = 0;
    if (IdxStartSearch(&search, query, "", &total) != 0) return 9999;
    if (search) IdxEndSearch(search);
    return total;
  }

  std::string root_, folder_, bin_;
};

TEST_F(IndexerTest, SecondRunOverUnchangedDocumentsReadsNothing) {
  Write("a.txt", "Alpha title\nalpha words");
  Write("b.txt", "Beta title\nbeta words");
  fs::create_directories(folder_ + "/sub");
  Write("sub/c.txt", "Gamma title\ngamma words");
  EXPECT_EQ(Index(), "zeruzovoru: 3 documents: 3 read, 0 unchanged, 0 removed, 0 skipped");
  EXPECT_EQ(Reads(), 3);
  EXPECT_EQ(Hits("words & ptva:xx0"), 3u);

  EXPECT_EQ(Index(), "zeruzovoru: 3 documents: 0 read, 3 unchanged, 0 removed, 0 skipped");
  EXPECT_EQ(Reads(), 3);
}

TEST_F(IndexerTest, ChangedDocumentsAreReadAgainAndRemovedOnesDropped) {
  Write("a.txt", "Alpha\nold");
  Write("b.txt", "Beta\nbeta");
  ASSERT_EQ(Index(), "zeruzovoru: 2 documents: 2 read, 0 unchanged, 0 removed, 0 skipped");
  Write("a.txt", "Alpha\nnew");
  fs::last_write_time(folder_ + "/a.txt", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  fs::remove(folder_ + "/b.txt");
  EXPECT_EQ(Index(), "zeruzovoru: 1 documents: 1 read, 0 unchanged, 1 removed, 0 skipped");
  EXPECT_EQ(Hits("new"), 1u);
  EXPECT_EQ(Hits("old"), 0u);
  EXPECT_EQ(Hits("beta"), 0u);
}

TEST_F(IndexerTest, UnreadableDocumentIsLoggedAndSkipped) {
  Write("a.txt", "Alpha\nalpha");
  Write("broken.bad", "Broken\nbroken");
  int status = -1;
  EXPECT_EQ(Index(&status), "zeruzovoru: 2 documents: 1 read, 0 unchanged, 0 removed, 1 skipped (1 failed)");
  EXPECT_EQ(status, 0);
  std::ifstream err(root_ + "/stderr");
  std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("broken.bad"), std::string::npos) << text;
  EXPECT_EQ(Hits("alpha"), 1u);
  EXPECT_EQ(Hits("broken"), 0u);
}

// A document that failed for a lasting reason is remembered with it: later
// runs neither read nor report it again until it changes, and every summary
// counts it by reason. One that failed for a passing reason is tried again.
TEST_F(IndexerTest, LastingFailuresAreRememberedByReasonUntilTheDocumentChanges) {
  Write("a.txt", "Alpha\nalpha");
  Write("image.bin", "binary");
  Write("huge.big", "huge");
  Write("secret.denied", "secret");
  Write("slow.slow", "slow");
  Write("broken.bad", "Broken\nbroken");
  const std::string summary =
      "zeruzovoru: 6 documents: %s read, %s unchanged, %s removed, 5 skipped (1 no text, 1 too large, "
      "1 timed out, 1 access denied, 1 failed)";
  auto expect = [&](const char* read, const char* unchanged, const char* removed) {
    char text[256];
    std::snprintf(text, sizeof text, summary.c_str(), read, unchanged, removed);
    return std::string(text);
  };
  ASSERT_EQ(Index(), expect("1", "0", "0"));
  EXPECT_EQ(Reads(), 6);
  const std::string first = Stderr();
  for (const char* line : {"huge.big: too large", "secret.denied: access denied", "slow.slow: timed out",
                           "broken.bad: failed"})
    EXPECT_NE(first.find(line), std::string::npos) << line << " in " << first;
  EXPECT_EQ(first.find("image.bin"), std::string::npos) << first;  // no text: no word

  EXPECT_EQ(Index(), expect("0", "1", "0"));
  EXPECT_EQ(Reads(), 7);  // broken.bad only
  EXPECT_EQ(Stderr().find("secret.denied"), std::string::npos);
  EXPECT_EQ(Hits("binary"), 0u);

  fs::last_write_time(folder_ + "/image.bin", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(Index(), expect("0", "1", "0"));
  EXPECT_EQ(Reads(), 9);
  fs::remove(folder_ + "/image.bin");
  EXPECT_EQ(Index(),
            "zeruzovoru: 5 documents: 0 read, 1 unchanged, 1 removed, 4 skipped (1 too large, 1 timed out, "
            "1 access denied, 1 failed)");
}

// A part of the collection that cannot be listed this time (a folder that
// became unreadable, a share not mounted) keeps its documents in the index.
TEST_F(IndexerTest, DocumentsOfAFolderThatCannotBeListedStay) {
  fs::create_directories(folder_ + "/share");
  Write("a.txt", "Alpha\nalpha");
  Write("gone.txt", "Gone\ngone");
  Write("share/b.txt", "Beta\nbeta");
  Write("share/c.txt", "Gamma\ngamma");
  ASSERT_EQ(Index(), "zeruzovoru: 4 documents: 4 read, 0 unchanged, 0 removed, 0 skipped");
  Write("share/.unlistable", "");
  fs::remove(folder_ + "/gone.txt");
  EXPECT_EQ(Index(),
            "zeruzovoru: 1 documents: 0 read, 1 unchanged, 1 removed, 0 skipped, 2 kept (folders that could "
            "not be listed)");
  EXPECT_EQ(Hits("beta"), 1u);
  EXPECT_EQ(Hits("gamma"), 1u);
  EXPECT_EQ(Hits("gone"), 0u);
  fs::remove(folder_ + "/share/.unlistable");
  fs::remove(folder_ + "/share/c.txt");
  EXPECT_EQ(Index(), "zeruzovoru: 2 documents: 0 read, 2 unchanged, 1 removed, 0 skipped");
}

TEST_F(IndexerTest, WatchFollowsTheFolderAndOwnsTheWindowUntilStopped) {
  Write("a.txt", "Alpha\nalpha");
  std::string program = bin_ + "/zeruzovoru";
  char* argv[] = {program.data(), const_cast<char*>("--watch"), const_cast<char*>("--quiet"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  auto wait_for = [](auto condition) {
    for (int i = 0; i < 200 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return condition();
  };
  EXPECT_TRUE(wait_for([] { return platform::FindWindow("Trevalo Search Lindor 97 Indexer") != nullptr; }));
  EXPECT_TRUE(wait_for([] { return Hits("alpha") == 1; }));
  Write("b.txt", "Beta\nlater");
  EXPECT_TRUE(wait_for([] { return Hits("later") == 1; }));
  fs::remove(folder_ + "/a.txt");
  EXPECT_TRUE(wait_for([] { return Hits("alpha") == 0; }));

  kill(pid, SIGTERM);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(platform::FindWindow("Trevalo Search Lindor 97 Indexer"), nullptr);
}

}  // namespace
