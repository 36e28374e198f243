// main() of the client's test programs: each runs in a private world (its
// own configuration store, temporary and runtime folders, time zone and
// locale), so that tests never touch the user's settings and test programs
// running side by side never share a store.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr char kPrivateVar[] = "JCLIENT_TEST_DIR";

}  // namespace

int main(int argc, char** argv) {
  if (getenv(kPrivateVar) == nullptr) {
    char dir[] = "/tmp/jclient-test-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      std::perror("jclient test: mkdtemp");
      return 1;
    }
    std::string d = dir;
    // The runtime folder must be private to the user (mode 0700).
    mkdir((d + "/run").c_str(), 0700);
    setenv(kPrivateVar, dir, 1);
    // The built programs and libraries.
    setenv("TREVALO_TEST_BIN", TREVALO_BUILD_BIN, 0);
    setenv("TREVALO_REGISTRY", (d + "/registry.db").c_str(), 1);
    setenv("TREVALO_RUNTIME_DIR", (d + "/run").c_str(), 1);
    setenv("TMPDIR", dir, 1);
    setenv("XDG_DATA_HOME", (d + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (d + "/config").c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    execv("/proc/self/exe", argv);
    std::perror("jclient test: execv");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(getenv(kPrivateVar), ignored);
  return result;
}
