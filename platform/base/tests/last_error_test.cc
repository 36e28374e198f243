#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/error_codes.h"

namespace {

TEST(LastError, IsPerThread) {
  platform::SetLastError(platform::ERROR_MORE_DATA);
  std::thread([] {
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
    platform::SetLastError(platform::ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_MORE_DATA);
}

TEST(LastError, ErrnoMapping) {
  EXPECT_EQ(platform::ErrorFromErrno(ENOENT), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::ErrorFromErrno(EACCES), platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::ErrorFromErrno(ENOSPC), platform::ERROR_DISK_FULL);
}

}  // namespace
