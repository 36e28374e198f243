/*
 * Tests that the last error is kept per thread, that errno values map to error codes, and that
 * ErrnoStatus joins the context with strerror.
 */
#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/error_codes.h"

namespace {

TEST(LastError, IsPerThread) {
  platform::SetLastError(platform::ERROR_MORE_DATA);
  // A new thread starts from ERROR_SUCCESS because the value is thread_local, and what it sets
  // there must not change the code the main thread set.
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

// The Status carries the mapped code and says what failed and why.
TEST(LastError, ErrnoStatusNamesWhatFailed) {
  platform::Status s = platform::ErrnoStatus(EACCES, "/x/y");
  EXPECT_EQ(s.code(), platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(s.message(), std::string("/x/y: ") + std::strerror(EACCES));
}

}  // namespace
