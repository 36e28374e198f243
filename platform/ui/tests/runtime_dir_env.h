// Gives a test program its own runtime directory, so that its windows meet
// only its own helpers.
#ifndef TREVALO_PLATFORM_UI_TESTS_RUNTIME_DIR_ENV_H_
#define TREVALO_PLATFORM_UI_TESTS_RUNTIME_DIR_ENV_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class RuntimeDirEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/plat-ui-XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    setenv("TREVALO_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 private:
  std::string dir_;
};

#endif  // TREVALO_PLATFORM_UI_TESTS_RUNTIME_DIR_ENV_H_
