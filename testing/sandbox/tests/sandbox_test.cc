// The sandboxes point everything a test could touch into their folder, and
// a test's sandbox leaves the environment as it found it.
#include "trvtest/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// The same seven names, in the same order, that MakeSandboxLayout returns; both checks below walk
// this list, so a name left out here goes unchecked.
constexpr const char* kVariables[] = {"TREVALO_REGISTRY", "TREVALO_REGISTRY_HOSTS", "TREVALO_RUNTIME_DIR",
                                      "XDG_RUNTIME_DIR",  "XDG_CONFIG_HOME",        "XDG_DATA_HOME",
                                      "TMPDIR"};

// Turns getenv's null into nullopt, so that in EXPECT_EQ an unset variable differs from one set to
// "".
std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Each variable must start with dir plus '/', which also rejects a sibling folder such as "…/ab"
// for dir "…/a". Each must name an existing folder, except TREVALO_REGISTRY, a file path that
// MakeSandboxLayout never creates. The run folder must have exactly the bits 0700.
void ExpectEverythingInside(const std::string& dir) {
  for (const char* name : kVariables) {
    SCOPED_TRACE(name);
    const std::optional<std::string> value = Env(name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->rfind(dir + "/", 0), 0u) << *value;
    if (std::string(name) != "TREVALO_REGISTRY") {
      EXPECT_TRUE(std::filesystem::is_directory(*value));
    }
  }
  struct stat st {};
  ASSERT_EQ(stat((dir + "/run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // a runtime folder is the user's alone
}

// Only the process sandbox sets TZ and LC_ALL, so they show that the program was executed again
// inside it before any test ran.
TEST(ProcessSandbox, HoldsTheWholeProgramWithAFixedClockAndLocale) {
  const std::string dir = trvtest::ProcessSandboxDir();
  ASSERT_FALSE(dir.empty());
  ExpectEverythingInside(dir);
  EXPECT_EQ(Env("TZ"), "UTC");
  EXPECT_EQ(Env("LC_ALL"), "en_US.UTF-8");
}

TEST(Sandbox, PointsEverythingInsideThenPutsTheEnvironmentBack) {
  // One variable unset and one changed, as tests leave them.
  setenv("XDG_DATA_HOME", "/somewhere/else", 1);
  // One changed and one unset, so that the destructor's restore is exercised both ways: setenv for
  // a saved value, unsetenv for a saved nullopt.
  unsetenv("TREVALO_REGISTRY_HOSTS");
  std::optional<std::string> before[std::size(kVariables)];
  for (size_t i = 0; i < std::size(kVariables); ++i) before[i] = Env(kVariables[i]);

  std::string dir;
  {
    trvtest::Sandbox sandbox;
    dir = sandbox.dir();
    // The default base is temp_directory_path, which follows TMPDIR, here "<process dir>/tmp/", so
    // this sandbox lands inside the process sandbox.
    EXPECT_EQ(dir.rfind(trvtest::ProcessSandboxDir() + "/tmp/", 0), 0u) << dir;
    ExpectEverythingInside(dir);
    EXPECT_EQ(sandbox.Path("a/b"), dir + "/a/b");
    {
      // An explicit base ignores TMPDIR: "/tmp" gets a '/' and then "sandbox-" plus six characters
      // from mkdtemp.
      trvtest::Sandbox inner("/tmp");
      EXPECT_EQ(inner.dir().rfind("/tmp/sandbox-", 0), 0u) << inner.dir();
      ExpectEverythingInside(inner.dir());
    }
    // The inner sandbox saved the outer one's values, so its destructor must put exactly those
    // back.
    ExpectEverythingInside(dir);
  }
  for (size_t i = 0; i < std::size(kVariables); ++i) {
    SCOPED_TRACE(kVariables[i]);
    EXPECT_EQ(Env(kVariables[i]), before[i]);
  }
  // The destructor's remove_all took the whole folder.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
