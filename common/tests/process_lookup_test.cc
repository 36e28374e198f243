/*
 * Tests the lookup of a running process by name and the text lookup for system error codes. Each
 * Sleeper copies sleep into the sandbox under a chosen file name and runs it, so a lookup result
 * can be checked against a known pid. The fixture brackets each test with
 * GetProcHandleFromNameInit and GetProcHandleFromNameDeinit, because lookups only answer between
 * them. Handles are read as platform::Process pointers and released with CloseProcHandle.
 */
#include "trvcmn/process_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "trvtest/sandbox.h"

namespace {

// Runs a copy of sleep under the given file name until the test ends.
class Sleeper {
 public:
  explicit Sleeper(const std::string& file_name) {
    std::string dir = trvtest::ProcessSandboxDir() + "/bin";
    std::filesystem::create_directories(dir);
    std::string program = dir + "/" + file_name;
    std::error_code exists;
    // The error_code overload reports a failed copy instead of throwing, so a second Sleeper with
    // the same name reuses the file already there.
    std::filesystem::copy_file("/bin/sleep", program, exists);
    platform::SpawnOptions options;
    options.argv = {program, "120"};
    platform::Result<platform::Child> child = platform::Spawn(options);
    EXPECT_TRUE(child.ok()) << child.status().message();
    if (child.ok()) process_ = std::move(child->process);
  }
  // process_ stays invalid when the spawn failed; otherwise the sleeper is stopped and reaped so
  // it cannot outlive the test.
  ~Sleeper() {
    if (process_.valid()) {
      (void)process_.Terminate();
      (void)process_.Wait();
    }
  }
  pid_t pid() const { return process_.pid(); }

 private:
  platform::Process process_;
};

// Here a lookup handle is taken to point at a platform::Process.
pid_t PidOf(void* handle) { return static_cast<platform::Process*>(handle)->pid(); }

class ProcessLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { GetProcHandleFromNameInit(); }
  void TearDown() override { GetProcHandleFromNameDeinit(); }
};

TEST_F(ProcessLookupTest, NameWithoutExtensionIgnoringCase) {
  Sleeper front("LookupFront.EXE");
  struct Case {
    const char* name;
    bool found;
  };
  // A name matches the file name with its extension cut off, ignoring case; the full name, a
  // prefix and a trailing dot all miss.
  constexpr Case kCases[] = {
      {"LookupFront", true},      {"lookupfront", true}, {"LOOKUPFRONT", true},
      {"LookupFront.EXE", false}, {"LookupFron", false}, {"LookupFront.", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    void* handle = GetProcHandleFromName(c.name);
    EXPECT_EQ(handle != nullptr, c.found);
    if (handle != nullptr) {
      EXPECT_EQ(PidOf(handle), front.pid());
    }
    CloseProcHandle(handle);
  }
}

TEST_F(ProcessLookupTest, OnlyTheLastDotCuts) {
  // Cutting "lookup.tar.gz" at its last dot leaves "lookup.tar", so "lookup" must not match.
  Sleeper archive("lookup.tar.gz");
  void* handle = GetProcHandleFromName("lookup.tar");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(PidOf(handle), archive.pid());
  CloseProcHandle(handle);
  EXPECT_EQ(GetProcHandleFromName("lookup"), nullptr);
}

TEST_F(ProcessLookupTest, ProgramWithoutExtensionMatchesNoName) {
  // With no dot to cut, this file name matches no name at all, not even its own.
  Sleeper plain("lookupplain");
  EXPECT_EQ(GetProcHandleFromName("lookupplain"), nullptr);
}

TEST_F(ProcessLookupTest, FirstOfTwoProcessesInIdOrder) {
  Sleeper one("LookupTwin.bin");
  Sleeper two("LookupTwin.bin");
  void* handle = GetProcHandleFromName("lookuptwin");
  ASSERT_NE(handle, nullptr);
  // Two processes share one file name; the lookup must return the lower pid.
  EXPECT_EQ(PidOf(handle), std::min(one.pid(), two.pid()));
  CloseProcHandle(handle);
}

TEST_F(ProcessLookupTest, HandleControlsTheProcess) {
  auto sleeper = std::make_unique<Sleeper>("LookupVictim.x");
  void* handle = GetProcHandleFromName("LookupVictim");
  ASSERT_NE(handle, nullptr);
  auto* process = static_cast<platform::Process*>(handle);
  EXPECT_TRUE(process->Running());
  EXPECT_TRUE(process->Terminate().ok());
  EXPECT_TRUE(process->Wait().ok());
  EXPECT_FALSE(process->Running());
  CloseProcHandle(handle);
  // CloseProcHandle must also accept a null handle.
  CloseProcHandle(nullptr);
}

TEST(ProcessLookup, OnlyBetweenInitAndDeinit) {
  Sleeper front("LookupLife.exe");
  EXPECT_EQ(GetProcHandleFromName("LookupLife"), nullptr);  // not initialised yet
  GetProcHandleFromNameInit();
  void* handle = GetProcHandleFromName("LookupLife");
  EXPECT_NE(handle, nullptr);
  CloseProcHandle(handle);
  GetProcHandleFromNameDeinit();
  EXPECT_EQ(GetProcHandleFromName("LookupLife"), nullptr);
  GetProcHandleFromNameInit();  // usable again
  handle = GetProcHandleFromName("LookupLife");
  EXPECT_NE(handle, nullptr);
  CloseProcHandle(handle);
  GetProcHandleFromNameDeinit();
}

TEST(SystemErrorString, KnownAndUnknownCodes) {
  struct Case {
    int code;
    int result;
    const char* text;
  };
  // Known codes give 0 and CRLF-ended text; unknown codes give 317, empty text and a last error of
  // 317.
  constexpr Case kCases[] = {
      {2, 0, "No file exists under the given name.\r\n"},
      {126, 0, "The library was not found.\r\n"},
      {0, 0, "The operation succeeded.\r\n"},
      {7, 317, ""},
      {-1, 317, ""},
      {123456, 317, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    std::string text = "before";
    // Cleared first so that the check below sees only what this call set.
    platform::SetLastError(0);
    EXPECT_EQ(GetSystemErrorString(c.code, &text), c.result);
    EXPECT_EQ(text, c.text);
    if (c.result != 0) {
      EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(c.result));
    }
  }
}

}  // namespace
