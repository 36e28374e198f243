// The listing spool: records come back as written, in order, to readers at
// any pace; its file has no name and is the user's alone.
#include "spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "trvtest/sandbox.h"

namespace {

namespace fs = std::filesystem;
using zeruzovoru::Spool;

TEST(Spool, ReadersGetEveryRecordInOrderAtTheirOwnPace) {
  trvtest::Sandbox sandbox;
  auto spool = Spool::Create(sandbox.dir());
  ASSERT_TRUE(spool.ok()) << spool.status().message();
  // Empty records, many small ones across the buffer's edges, and one
  // larger than the buffer.
  std::vector<std::string> records = {"", std::string(200 * 1024, 'L'), ""};
  for (int i = 0; i < 20000; ++i)
    records.push_back(std::string(i % 13, static_cast<char>('a' + i % 26)) + "\n" + std::to_string(i));
  records.push_back(std::string("with\0zero", 9));
  for (const std::string& r : records) ASSERT_TRUE(spool->Append(r).ok());
  ASSERT_TRUE(spool->Finish().ok());
  EXPECT_EQ(spool->size(), records.size());

  Spool::Reader slow = spool->Read(), fast = spool->Read();
  std::string got;
  size_t fast_at = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    // The fast reader keeps a hundred records ahead, as the indexer's
    // read-ahead does.
    for (; fast_at < std::min(records.size(), i + 100); ++fast_at) {
      auto more = fast.Next(&got);
      ASSERT_TRUE(more.ok() && more.value()) << fast_at;
      ASSERT_EQ(got, records[fast_at]) << fast_at;
    }
    auto more = slow.Next(&got);
    ASSERT_TRUE(more.ok() && more.value()) << i;
    ASSERT_EQ(got, records[i]) << i;
  }
  auto end = slow.Next(&got);
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end.value());
}

// The paths of the user's documents go into a file no one else may open,
// which leaves nothing behind in the folder, whatever the umask.
TEST(Spool, FileHasNoNameAndIsPrivate) {
  trvtest::Sandbox sandbox;
  const std::string folder = sandbox.dir() + "/index";
  fs::create_directories(folder);
  const mode_t old = umask(0);
  auto spool = Spool::Create(folder);
  umask(old);
  ASSERT_TRUE(spool.ok()) << spool.status().message();
  ASSERT_TRUE(spool->Append("/home/someone/private.txt").ok());
  ASSERT_TRUE(spool->Finish().ok());
  EXPECT_TRUE(fs::is_empty(folder));
  // The open file, found among the process's descriptors.
  int private_files = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    struct stat st {};
    if (ec || target.rfind(folder + "/", 0) != 0 || stat(fd.path().c_str(), &st) != 0) continue;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << target;
    ++private_files;
  }
  EXPECT_EQ(private_files, 1);

  auto nowhere = Spool::Create(sandbox.dir() + "/missing");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.status().message().find(sandbox.dir() + "/missing"), std::string::npos)
      << nowhere.status().message();
}

}  // namespace
