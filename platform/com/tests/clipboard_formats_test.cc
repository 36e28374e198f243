// Registered clipboard formats: one number per name across the user's
// processes.
#include "platform/clipboard_formats.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

TEST(ClipboardFormats, OneNumberPerNameInAnyCase) {
  trvtest::Sandbox sandbox;
  uint32_t names = RegisterClipboardFormat("DsObjectNames");
  uint32_t other = RegisterClipboardFormat("DsDisplaySpecOptions");
  EXPECT_GE(names, kFirstRegisteredFormat);
  EXPECT_GE(other, kFirstRegisteredFormat);
  EXPECT_NE(names, other);
  // Another spelling of a registered name gets its number back rather than a new one.
  EXPECT_EQ(RegisterClipboardFormat("dsobjectnames"), names);

  for (const char* bad : {"", "Two\nLines"}) {
    SCOPED_TRACE(bad);
    // Cleared first, so the check reads the error this call set and not one left over.
    SetLastError(0);
    EXPECT_EQ(RegisterClipboardFormat(bad), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(ClipboardFormats, SharedWithTheUsersOtherProcesses) {
  trvtest::Sandbox sandbox;
  RegisterClipboardFormat("Taken Before");  // the other process must not reuse its number
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child registers a name the parent has not seen and sends its number through the pipe;
  // _exit skips the inherited atexit handlers and static destructors.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uint32_t number = RegisterClipboardFormat("Made Elsewhere");
    _exit(write(fds[1], &number, sizeof number) == sizeof number ? 0 : 1);
  }
  // With the parent's write end closed, read returns 0 instead of blocking should the child exit
  // without writing.
  close(fds[1]);
  uint32_t theirs = 0;
  ASSERT_EQ(read(fds[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Both checks go through the shared file: the parent finds the child's entry under another
  // spelling, and the child did not reuse the number taken earlier.
  EXPECT_EQ(RegisterClipboardFormat("MADE ELSEWHERE"), theirs);
  EXPECT_NE(RegisterClipboardFormat("Taken Before"), theirs);
}

}  // namespace
