/*
 * Checks that a shown page of search hits is saved in a directory and that its hits are later
 * looked up by the numbers the page displayed. The reply's count line and object ids make up the
 * page. The saved file is readable by its owner only. Numbers outside the shown range, a reply
 * without hits and damaged file contents each fail with their own status.
 */
#include "last_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_codes.h"

namespace trevalo {
namespace {

// The second page of five hits, kept and read back by the numbers shown.
TEST(LastSearch, HitsAreFoundByTheNumbersShown) {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/last-search-XXXXXX";
  // The trailing slash matters because the file's path is made as dir + "last-search".
  const std::string dir = std::string(mkdtemp(tmpl.data())) + "/";
  // Before anything is saved, the file is missing.
  EXPECT_EQ(HitOfLastSearch(dir, 1).status().code(), platform::ERROR_FILE_NOT_FOUND);

  // The count line "docs=6 7 57" makes 6 the first number shown, and the object ids are kept in
  // reply order.
  ShownHits page = PageOfReply(
      "docs=6 7 57\nterm=y 57 cat\n\ntitle=A\nobjectidlen=18\nobjectid=000000000100000041\n\n"
      "title=B\nobjectidlen=18\nobjectid=000000000100000042\n\n");
  EXPECT_EQ(page.first, 6);
  EXPECT_EQ(page.object_ids, (std::vector<std::string>{"000000000100000041", "000000000100000042"}));
  ASSERT_TRUE(SaveLastSearch(dir, page).ok());
  struct stat st;
  ASSERT_EQ(stat((dir + "last-search").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A hit is asked for by its shown number, 6 or 7, not by its place on the page.
  for (auto [number, id] : {std::pair{6L, "000000000100000041"}, std::pair{7L, "000000000100000042"}}) {
    platform::Result<std::string> hit = HitOfLastSearch(dir, number);
    ASSERT_TRUE(hit.ok()) << hit.status().message();
    EXPECT_EQ(*hit, id);
  }
  // 5 and 8 lie just outside 6..7 and 0 lies below any page; each message names the range shown.
  for (long outside : {5L, 8L, 0L}) {
    SCOPED_TRACE(outside);
    platform::Status missing = HitOfLastSearch(dir, outside).status();
    EXPECT_EQ(missing.code(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_NE(missing.message().find("it showed hits 6 to 7"), std::string::npos) << missing.message();
  }
  ASSERT_TRUE(SaveLastSearch(dir, PageOfReply("error=-536608232")).ok());
  EXPECT_NE(HitOfLastSearch(dir, 1).status().message().find("it found nothing"), std::string::npos);

  // Each of these contents, written over the file by hand, is refused as invalid data instead of
  // being read.
  for (const char* broken : {"", "first=x\n", "first=1\n; rm -rf /\n"}) {
    SCOPED_TRACE(broken);
    std::ofstream(dir + "last-search") << broken;
    EXPECT_EQ(HitOfLastSearch(dir, 1).status().code(), platform::ERROR_INVALID_DATA);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trevalo
