// A private sandbox for a test program that links trvcmn.
//
// trvcmn starts up while it is loaded, before main and before any static
// constructor of the test program: it reads the configuration store and
// records its log directory there. So the sandbox is made even earlier, in
// the program's pre-initialisation: when the environment does not name a
// sandbox yet, a fresh folder is made and the program executes itself again
// with
//   TREVALO_REGISTRY     <sandbox>/registry.db   (the configuration store)
//   TMPDIR               <sandbox>/tmp/          (log files, temporary files)
//   TREVALO_RUNTIME_DIR  <sandbox>/run/          (named locks)
// Child processes inherit the sandbox. The process that made it removes it
// when it exits.
//
// Include this header in exactly one file of a test program.
#ifndef TREVALO_COMMON_TESTS_TEST_SANDBOX_H_
#define TREVALO_COMMON_TESTS_TEST_SANDBOX_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace test_sandbox {

inline constexpr char kSandboxVar[] = "TRVCMN_TEST_SANDBOX";
inline constexpr char kOwnerVar[] = "TRVCMN_TEST_SANDBOX_OWNER";

// The sandbox folder (no trailing "/").
inline std::string Dir() {
  const char* dir = std::getenv(kSandboxVar);
  return dir != nullptr ? dir : "";
}

// The value of an environment entry "name=value", or null for another name.
inline const char* ValueOf(const char* entry, const char* name) {
  size_t n = std::strlen(name);
  return std::strncmp(entry, name, n) == 0 && entry[n] == '=' ? entry + n + 1 : nullptr;
}

inline const char* GetVar(char** envp, const char* name) {
  for (char** e = envp; *e != nullptr; ++e) {
    if (const char* value = ValueOf(*e, name)) return value;
  }
  return nullptr;
}

// Runs before any library's initialisation; environment from envp only.
inline void Enter(int, char** argv, char** envp) {
  if (GetVar(envp, kSandboxVar) != nullptr) return;
  const char* tmp = GetVar(envp, "TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/trvcmn-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("test sandbox: mkdtemp");
    _exit(2);
  }
  const std::string dir = pattern;
  mkdir((dir + "/tmp").c_str(), 0700);
  mkdir((dir + "/run").c_str(), 0700);
  static const char* const kReplaced[] = {"TREVALO_REGISTRY", "TMPDIR", "TREVALO_RUNTIME_DIR"};
  std::vector<std::string> vars = {
      std::string(kSandboxVar) + "=" + dir,
      std::string(kOwnerVar) + "=" + std::to_string(getpid()),  // execve keeps the id
      "TREVALO_REGISTRY=" + dir + "/registry.db",
      "TMPDIR=" + dir + "/tmp/",
      "TREVALO_RUNTIME_DIR=" + dir + "/run/",
  };
  std::vector<char*> env;
  for (char** e = envp; *e != nullptr; ++e) {
    bool replaced = false;
    for (const char* name : kReplaced) replaced = replaced || ValueOf(*e, name) != nullptr;
    if (!replaced) env.push_back(*e);
  }
  for (std::string& v : vars) env.push_back(v.data());
  env.push_back(nullptr);
  execve("/proc/self/exe", argv, env.data());
  std::perror("test sandbox: execve");
  _exit(2);
}

// Removes the sandbox when its maker exits (after the tests, before trvcmn's
// own shutdown, whose footer then finds no folder and writes nothing).
struct Remover {
  ~Remover() {
    const char* owner = std::getenv(kOwnerVar);
    if (owner == nullptr || std::to_string(getpid()) != owner || Dir().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(Dir(), ignored);
  }
};

}  // namespace test_sandbox

__attribute__((section(".preinit_array"), used)) static void (*const test_sandbox_enter)(
    int, char**, char**) = test_sandbox::Enter;
static test_sandbox::Remover test_sandbox_remover;

#endif  // TREVALO_COMMON_TESTS_TEST_SANDBOX_H_
