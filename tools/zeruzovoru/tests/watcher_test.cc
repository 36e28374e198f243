// The watch layer over real folders: what counts as a change, which folders
// hold watches as trees come and go, and how watch failures are told.
#include "watcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "trvtest/sandbox.h"

namespace zeruzovoru {
namespace {

namespace fs = std::filesystem;

// inotify events are queued by the writing call itself, so one Wait right
// after the writes sees all of them: a short one when none should come.
constexpr int kWait = 2000;
constexpr int kNone = 100;

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = sandbox_.dir();
    root_ = base_ + "/root";
    fs::create_directories(root_);
  }
  static void Write(const std::string& path) { std::ofstream(path) << "text"; }

  trvtest::Sandbox sandbox_;
  std::string base_, root_;
  std::vector<std::string> reports_;
  Watcher::Report report_ = [this](const std::string& text) { reports_.push_back(text); };
};

TEST_F(WatcherTest, OwnFilesHiddenFilesAndExcludedFoldersAreNoChange) {
  Watcher watcher(report_);
  watcher.Exclude(root_ + "/index/");
  watcher.Exclude(root_ + "/ZERUZOVORU.LOG");
  ASSERT_TRUE(watcher.SetRoots({root_}));
  fs::create_directories(root_ + "/index/sub");
  fs::create_directories(root_ + "/.hidden");
  ASSERT_FALSE(watcher.Wait(kNone));
  EXPECT_EQ(watcher.watched(), 1u);  // neither the index nor the hidden folder

  Write(root_ + "/index/postlist.glass");
  Write(root_ + "/index/sub/x");
  Write(root_ + "/ZERUZOVORU.LOG");
  Write(root_ + "/.hidden/notes.txt");
  Write(root_ + "/.notes.txt.swp");
  EXPECT_FALSE(watcher.Wait(kNone));

  Write(root_ + "/notes.txt");
  EXPECT_TRUE(watcher.Wait(kWait));
  EXPECT_TRUE(reports_.empty());
}

// A Maildir's hidden subfolders (".Sent") receive mail: they are watched.
TEST_F(WatcherTest, HiddenMaildirFoldersAreWatched) {
  for (const char* folder : {"/Mail/cur", "/Mail/new", "/Mail/.Sent/cur", "/Mail/.Sent/new"})
    fs::create_directories(root_ + folder);
  Watcher watcher(report_);
  ASSERT_TRUE(watcher.SetRoots({root_}));
  EXPECT_EQ(watcher.watched(), 7u);
  Write(root_ + "/Mail/.Sent/new/1.a.host");
  EXPECT_TRUE(watcher.Wait(kWait));
}

// A root that is a file (an mbox) is watched itself.
TEST_F(WatcherTest, ARootFileIsWatched) {
  const std::string mbox = base_ + "/archive.mbox";
  Write(mbox);
  Watcher watcher(report_);
  ASSERT_TRUE(watcher.SetRoots({mbox}));
  EXPECT_EQ(watcher.watched(), 1u);
  std::ofstream(mbox, std::ios::app) << "From b\n";
  EXPECT_TRUE(watcher.Wait(kWait));
}

// Folders created, deleted or moved: watches follow the tree, and a folder
// that left it is forgotten (its watches dropped) and reports nothing more.
TEST_F(WatcherTest, WatchesFollowFoldersThatComeAndGo) {
  Watcher watcher(report_);
  ASSERT_TRUE(watcher.SetRoots({root_}));
  fs::create_directories(root_ + "/a/b/c");
  EXPECT_TRUE(watcher.Wait(kWait));
  EXPECT_EQ(watcher.watched(), 4u);

  fs::rename(root_ + "/a", base_ + "/away");
  EXPECT_TRUE(watcher.Wait(kWait));
  EXPECT_EQ(watcher.watched(), 1u);
  Write(base_ + "/away/b/c/late.txt");
  EXPECT_FALSE(watcher.Wait(kNone));

  fs::rename(base_ + "/away", root_ + "/back");
  EXPECT_TRUE(watcher.Wait(kWait));
  EXPECT_EQ(watcher.watched(), 4u);
  Write(root_ + "/back/b/c/later.txt");
  EXPECT_TRUE(watcher.Wait(kWait));

  fs::remove_all(root_ + "/back");
  EXPECT_TRUE(watcher.Wait(kWait));
  EXPECT_EQ(watcher.watched(), 1u);

  // Many cycles leave nothing behind.
  for (int i = 0; i < 200; ++i) {
    fs::create_directories(root_ + "/cycle/x");
    watcher.Wait(kWait);
    Write(root_ + "/cycle/x/f.txt");
    fs::remove_all(root_ + "/cycle");
    watcher.Wait(kWait);
  }
  EXPECT_EQ(watcher.watched(), 1u);
}

TEST_F(WatcherTest, RootsAddedDroppedAndAppearingLater) {
  const std::string other = base_ + "/other", nested = root_ + "/nested", later = base_ + "/later";
  fs::create_directories(other + "/sub");
  fs::create_directories(nested);
  Watcher watcher(report_);
  ASSERT_TRUE(watcher.SetRoots({root_}));
  EXPECT_EQ(watcher.watched(), 2u);
  EXPECT_FALSE(watcher.SetRoots({root_}));

  EXPECT_TRUE(watcher.SetRoots({root_, other, nested}));
  EXPECT_EQ(watcher.watched(), 4u);
  // Dropping the nested root keeps what its parent root still needs.
  EXPECT_TRUE(watcher.SetRoots({root_, other}));
  EXPECT_EQ(watcher.watched(), 4u);
  EXPECT_TRUE(watcher.SetRoots({other}));
  EXPECT_EQ(watcher.watched(), 2u);
  Write(root_ + "/dropped.txt");
  EXPECT_FALSE(watcher.Wait(kNone));

  // A root not there yet is watched once it appears.
  EXPECT_FALSE(watcher.SetRoots({other, later}));
  fs::create_directories(later);
  EXPECT_TRUE(watcher.SetRoots({other, later}));
  Write(later + "/new.txt");
  EXPECT_TRUE(watcher.Wait(kWait));
}

// The system's inotify as a busy machine has it: a watch limit, or no
// instance left for this user.
int g_watch_budget = 0;
int g_init_error = 0;

int LimitedInit(int flags) {
  if (g_init_error != 0) {
    errno = g_init_error;
    return -1;
  }
  return kSystemInotify.init(flags);
}
int LimitedAddWatch(int fd, const char* path, uint32_t mask) {
  if (g_watch_budget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  int wd = kSystemInotify.add_watch(fd, path, mask);
  if (wd >= 0) --g_watch_budget;
  return wd;
}
constexpr InotifyCalls kLimited = {LimitedInit, LimitedAddWatch, inotify_rm_watch};

TEST_F(WatcherTest, WatchLimitIsReportedOnceAndRetried) {
  for (const char* folder : {"a", "b", "c", "d"}) fs::create_directories(root_ + "/" + folder);
  g_init_error = 0;
  g_watch_budget = 3;
  Watcher watcher(report_, kLimited);
  watcher.SetRoots({root_});
  EXPECT_EQ(watcher.watched(), 3u);
  EXPECT_FALSE(watcher.complete());
  fs::create_directories(root_ + "/e");
  EXPECT_TRUE(watcher.Wait(kWait));  // a change all the same
  watcher.Retry();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("max_user_watches"), std::string::npos) << reports_[0];

  g_watch_budget = 100;
  watcher.Retry();
  EXPECT_TRUE(watcher.complete());
  EXPECT_EQ(watcher.watched(), 6u);
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(WatcherTest, NoInotifyInstanceIsReportedOnceAndRetried) {
  g_init_error = EMFILE;
  g_watch_budget = 100;
  Watcher watcher(report_, kLimited);
  EXPECT_FALSE(watcher.SetRoots({root_}));
  EXPECT_FALSE(watcher.Wait(10));
  watcher.Retry();
  EXPECT_FALSE(watcher.complete());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("max_user_instances"), std::string::npos) << reports_[0];

  g_init_error = 0;
  watcher.Retry();
  EXPECT_TRUE(watcher.complete());
  EXPECT_EQ(watcher.watched(), 1u);
  Write(root_ + "/notes.txt");
  EXPECT_TRUE(watcher.Wait(kWait));
}

}  // namespace
}  // namespace zeruzovoru
