// showIndexer against real windows of other processes: the indexer program
// itself, a stand-in that shows a modal dialog, and a stand-in started
// when no indexer runs.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_engine.h"
#include "platform/message_queue.h"
#include "platform/process.h"
#include "platform/ui_types.h"
#include "platform/window.h"
#include "trvjclient/trvjclient.h"

namespace {

using platform::HWND;

// The caption of the indexer's main window (string 422), which the indexer
// program gives its window (see FindsTheRealIndexer).
constexpr char kCaption[] = "Trevalo Search Lindor 97 Indexer";
constexpr int kHelperQuit = platform::WM_USER + 1;  // ui_window_helper's
constexpr int kHelperPopup = platform::WM_USER + 2;

// The window by that caption, waiting while a program just started makes
// it; null when it never comes.
HWND WaitForWindow() {
  for (int i = 0; i < 600; ++i) {
    if (HWND window = platform::FindWindow(kCaption)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

void WaitUntilGone(HWND window) {
  for (int i = 0; i < 600 && platform::IsWindow(window); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// ui_window_helper under the indexer's caption, its output read by lines.
class StandIn {
 public:
  StandIn() {
    auto child = platform::Spawn(
        {.argv = {TREVALO_TEST_HELPERS "/ui_window_helper", kCaption}, .out = platform::Stdio::kPipe});
    EXPECT_TRUE(child.ok()) << child.status().message();
    if (child.ok()) child_ = std::move(*child);
  }
  ~StandIn() {
    if (child_.process.Running()) {
      (void)child_.process.Terminate();
      (void)child_.process.Wait();
    }
  }
  // Lines up to and including last; stops early when the helper falls
  // silent far longer than it ever should.
  std::vector<std::string> LinesUntil(const std::string& last) {
    std::vector<std::string> lines;
    for (std::string line = Line(); !line.empty(); line = Line()) {
      lines.push_back(line);
      if (line == last) break;
    }
    return lines;
  }
  platform::Process& process() { return child_.process; }

 private:
  std::string Line() {
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{child_.out.get(), POLLIN, 0};
      char buf[256];
      ssize_t r = poll(&p, 1, 30000) > 0 ? read(child_.out.get(), buf, sizeof buf) : 0;
      if (r <= 0) return "";
      buffer_.append(buf, static_cast<size_t>(r));
    }
  }
  platform::Child child_;
  std::string buffer_;
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ShowIndexer : public testing::Test {
 protected:
  void SetUp() override {
    FakeEngineReset(FakeEngineScript{});
    jclientInit();
  }
  void TearDown() override { jclientDeInit(); }
};

TEST_F(ShowIndexer, RestoresAMinimisedIndexerAndFrontsItsModalDialog) {
  StandIn indexer;  // minimises its window once it is up
  ASSERT_TRUE(Has(indexer.LinesUntil("ready"), "ready"));
  HWND window = platform::FindWindow(kCaption);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::PostMessage(window, kHelperPopup, 0, 0));
  ASSERT_TRUE(Has(indexer.LinesUntil("popup"), "popup"));

  showIndexer();
  std::vector<std::string> lines = indexer.LinesUntil("popup activate 1");
  EXPECT_TRUE(Has(lines, "size 0")) << "not restored";
  EXPECT_TRUE(Has(lines, "popup activate 1")) << "the dialog is not in front";
  EXPECT_FALSE(Has(lines, "activate 1 foreground=1")) << "the window came before its dialog";
  ASSERT_TRUE(platform::PostMessage(window, kHelperQuit, 0, 0));
  ASSERT_TRUE(indexer.process().Wait().ok());
}

TEST_F(ShowIndexer, FindsTheRealIndexer) {
  auto started = platform::Spawn({.argv = {std::string(std::getenv("TREVALO_TEST_BIN")) + "/zeruzovoru",
                                           "--watch", "--quiet"},
                                  .in = platform::Stdio::kNull,
                                  .err = platform::Stdio::kNull});
  ASSERT_TRUE(started.ok()) << started.status().message();
  platform::Process& indexer = started->process;
  HWND window = WaitForWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(platform::GetWindowProcessId(window), indexer.pid());
  showIndexer();
  // Closing the window the client found stops that indexer.
  ASSERT_TRUE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
  ASSERT_TRUE(indexer.Wait().ok());
  EXPECT_EQ(indexer.exit_code(), 0);
}

// This program run again as the caller of StartsOneThatOutlivesTheCaller:
// it shows the indexer and ends at once, before any test.
constexpr char kCallerVar[] = "JCLIENT_TEST_SHOW_INDEXER_AND_END";
const bool kRunAsCaller = [] {
  if (std::getenv(kCallerVar) == nullptr) return false;
  jclientInit();
  showIndexer();
  jclientDeInit();
  std::_Exit(0);
}();

TEST(ShowIndexerWithoutIndexer, StartsOneThatOutlivesTheCaller) {
  ASSERT_EQ(platform::FindWindow(kCaption), nullptr);
  // The indexer program found along PATH: a stand-in that keeps its window.
  const std::string folder = std::filesystem::temp_directory_path().string() + "/standin";
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/zeruzovoru";
  std::ofstream(program) << "#!/bin/sh\nexec '" TREVALO_TEST_HELPERS "/ui_window_helper' '" << kCaption << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (folder + ":" + path).c_str(), 1);
  setenv(kCallerVar, "1", 1);
  platform::Result<platform::RunResult> caller =
      platform::RunProgram({std::filesystem::read_symlink("/proc/self/exe").string()});
  unsetenv(kCallerVar);
  setenv("PATH", path.c_str(), 1);
  // The caller's output ends with it: the indexer holds none of its streams.
  ASSERT_TRUE(caller.ok()) << caller.status().message();
  EXPECT_EQ(caller->exit_code, 0) << caller->output;

  HWND window = WaitForWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(platform::GetWindowProcessId(window), 0);
  ASSERT_TRUE(platform::PostMessage(window, kHelperQuit, 0, 0));
  WaitUntilGone(window);
}

}  // namespace
