// A private world for tests: one scratch folder that holds the configuration
// store, the remote machines' stores, and the runtime, temporary,
// configuration and data folders, with the environment pointing there:
//   TREVALO_REGISTRY        <dir>/registry.db
//   TREVALO_REGISTRY_HOSTS  <dir>/hosts
//   TREVALO_RUNTIME_DIR     <dir>/run/      (private to the user)
//   XDG_RUNTIME_DIR         <dir>/run
//   XDG_CONFIG_HOME         <dir>/config
//   XDG_DATA_HOME           <dir>/data      (the default index lives below)
//   TMPDIR                  <dir>/tmp/      (log files, temporary files)
// The two ending in '/' are the form in which the log file records them, so
// a test may join a file name to them as they stand.
// Two lifetimes share the layout: Sandbox, for one test or one suite, and the
// process sandbox (process_sandbox.cc), for a whole test program.
#ifndef TREVALO_TESTING_SANDBOX_INCLUDE_TRVTEST_SANDBOX_H_
#define TREVALO_TESTING_SANDBOX_INCLUDE_TRVTEST_SANDBOX_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trvtest {

// Names the process sandbox's folder in the environment.
inline constexpr char kProcessSandboxVar[] = "TREVALO_TEST_SANDBOX";

struct EnvEntry {
  const char* name;
  std::string value;
};

// Creates the folders of a sandbox at dir (no trailing '/') and returns the
// environment that points at them. Safe before the C library has started:
// it touches no environment.
inline std::vector<EnvEntry> MakeSandboxLayout(const std::string& dir) {
  for (const char* folder : {"/run", "/tmp", "/hosts", "/config", "/data"})
    mkdir((dir + folder).c_str(), 0700);
  return {
      {"TREVALO_REGISTRY", dir + "/registry.db"},
      {"TREVALO_REGISTRY_HOSTS", dir + "/hosts"},
      {"TREVALO_RUNTIME_DIR", dir + "/run/"},
      {"XDG_RUNTIME_DIR", dir + "/run"},
      {"XDG_CONFIG_HOME", dir + "/config"},
      {"XDG_DATA_HOME", dir + "/data"},
      {"TMPDIR", dir + "/tmp/"},
  };
}

// A fresh folder below base (a "/" ends it or not); empty when none could be
// made, with the reason on standard error.
inline std::string MakeScratchFolder(std::string base, std::string_view prefix) {
  if (base.empty()) base = "/tmp";
  if (base.back() != '/') base += '/';
  std::string pattern = base + std::string(prefix) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(("test sandbox: " + pattern).c_str());
    return "";
  }
  return pattern;
}

// The whole program's sandbox folder, or "" outside one.
inline std::string ProcessSandboxDir() {
  const char* dir = std::getenv(kProcessSandboxVar);
  return dir != nullptr ? dir : "";
}

// A sandbox for one test (a fixture member) or one suite: made below the
// current temporary folder, so inside the process sandbox when there is one,
// or below base. Puts back the environment it replaced and removes its
// folder when it goes.
class Sandbox {
 public:
  Sandbox() : Sandbox(std::filesystem::temp_directory_path()) {}
  explicit Sandbox(std::string base) : dir_(MakeScratchFolder(std::move(base), "sandbox")) {
    if (dir_.empty()) std::abort();  // a test must never fall back to the user's own store
    for (EnvEntry& entry : MakeSandboxLayout(dir_)) {
      const char* old = std::getenv(entry.name);
      saved_.emplace_back(entry.name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      setenv(entry.name, entry.value.c_str(), 1);
    }
  }
  ~Sandbox() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The folder, without a trailing '/'.
  const std::string& dir() const { return dir_; }
  // A path inside the folder.
  std::string Path(std::string_view relative) const { return dir_ + "/" + std::string(relative); }

 private:
  std::string dir_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace trvtest

#endif  // TREVALO_TESTING_SANDBOX_INCLUDE_TRVTEST_SANDBOX_H_
