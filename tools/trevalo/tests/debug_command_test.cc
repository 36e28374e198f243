// "trevalo debug <command>" as a person without a terminal runs it: the
// dialog is drawn and cancelled, then the command runs in this process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace {

TEST(DebugCommand, ShowsTheDialogThenRunsTheCommand) {
  const std::string trevalo = std::string(std::getenv("TREVALO_TEST_BIN")) + "/trevalo";
  platform::Result<platform::RunResult> run =
      platform::RunProgram({"/bin/sh", "-c", "\"$0\" debug agents </dev/null 2>&1", trevalo});
  ASSERT_TRUE(run.ok()) << run.status().message();
  EXPECT_EQ(run->exit_code, 0) << run->output;
  EXPECT_NE(run->output.find("+- Debug Logging -"), std::string::npos) << run->output;
  EXPECT_NE(run->output.find("(no terminal to ask: Cancel)"), std::string::npos) << run->output;
  EXPECT_NE(run->output.find("No agent is enabled"), std::string::npos) << run->output;
}

}  // namespace
