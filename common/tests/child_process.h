// Running this test program again as a child process, so that trvcmn starts
// up afresh (with other settings, under another program name) and shuts
// down when the child ends.
//
// A test file defines what a child does with TRVCMN_CHILD_ACTIONS; the
// child runs it when trvcmn has started (from a static constructor of the
// test program) and exits with its result, before any test runs.
#ifndef TREVALO_COMMON_TESTS_CHILD_PROCESS_H_
#define TREVALO_COMMON_TESTS_CHILD_PROCESS_H_

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace child_process {

inline constexpr char kActionVar[] = "TRVCMN_CHILD_ACTION";

inline std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Sets environment variables for the children started while it lives.
class ScopedEnv {
 public:
  ScopedEnv(std::vector<std::pair<std::string, std::string>> vars) : vars_(std::move(vars)) {
    for (auto& [name, value] : vars_) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back(old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (size_t i = 0; i < vars_.size(); ++i) {
      if (saved_[i]) {
        setenv(vars_[i].first.c_str(), saved_[i]->c_str(), 1);
      } else {
        unsetenv(vars_[i].first.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
  std::vector<std::optional<std::string>> saved_;
};

// Runs program (by default this test program) as a child doing action, with
// env added to its environment; its standard output comes back.
inline platform::RunResult Run(const std::string& action,
                               std::vector<std::pair<std::string, std::string>> env = {},
                               const std::string& program = SelfPath()) {
  env.emplace_back(kActionVar, action);
  ScopedEnv scoped(std::move(env));
  platform::Result<platform::RunResult> result = platform::RunProgram({program});
  if (!result.ok()) return platform::RunResult{-1, result.status().message(), false};
  return std::move(result).value();
}

// Starts this test program as a child doing action, with env added to its
// environment, and returns without waiting for it.
inline platform::Result<platform::Child> Start(
    const std::string& action, std::vector<std::pair<std::string, std::string>> env = {}) {
  env.emplace_back(kActionVar, action);
  ScopedEnv scoped(std::move(env));
  platform::SpawnOptions options;
  options.argv = {SelfPath()};
  return platform::Spawn(options);
}

// Copies this test program to dir/name, so that it runs under another name
// and in another directory; the libraries are found through
// LD_LIBRARY_PATH, which the caller sets with LibraryPathEnv().
inline std::string CopySelf(const std::string& dir, const std::string& name) {
  std::filesystem::create_directories(dir);
  std::string target = dir + "/" + name;
  std::filesystem::copy_file(SelfPath(), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

inline std::pair<std::string, std::string> LibraryPathEnv() {
  return {"LD_LIBRARY_PATH", std::filesystem::path(SelfPath()).parent_path().string()};
}

}  // namespace child_process

// Defines the child side: fn(action) runs in a child started by Run
// and its result is the child's exit status.
#define TRVCMN_CHILD_ACTIONS(fn)                                                \
  static const bool trvcmn_child_dispatch = [] {                                \
    if (const char* action = std::getenv(child_process::kActionVar)) {          \
      unsetenv(child_process::kActionVar);                                      \
      std::exit(fn(action));                                                    \
    }                                                                           \
    return false;                                                               \
  }()

#endif  // TREVALO_COMMON_TESTS_CHILD_PROCESS_H_
