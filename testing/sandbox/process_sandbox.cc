// Puts a whole test program in a fresh sandbox (trvtest/sandbox.h) before
// anything of it runs. trvcmn starts up while it is loaded, before main and
// before any static constructor of the program, and reads the configuration
// store and records its log folder then; so the sandbox is made in the
// program's pre-initialisation: when the environment names no sandbox yet,
// a fresh folder is made and the program executes itself again inside it,
// also with the time zone UTC and the locale en_US.UTF-8, so that no result
// depends on the machine's settings. Child processes inherit the sandbox;
// the process that made it removes it when it exits.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "trvtest/sandbox.h"

namespace {

constexpr char kOwnerVar[] = "TREVALO_TEST_SANDBOX_OWNER";

// The value of an environment entry "name=value", or null for another name.
const char* ValueOf(const char* entry, const char* name) {
  const size_t n = std::strlen(name);
  return std::strncmp(entry, name, n) == 0 && entry[n] == '=' ? entry + n + 1 : nullptr;
}

const char* GetVar(char** envp, const char* name) {
  for (char** e = envp; *e != nullptr; ++e) {
    if (const char* value = ValueOf(*e, name)) return value;
  }
  return nullptr;
}

// Runs before any library's initialisation: the environment from envp only.
void Enter(int, char** argv, char** envp) {
  if (GetVar(envp, trvtest::kProcessSandboxVar) != nullptr) return;
  const char* tmp = GetVar(envp, "TMPDIR");
  const std::string dir = trvtest::MakeScratchFolder(tmp != nullptr ? tmp : "", "trevalo-test");
  if (dir.empty()) _exit(2);
  std::vector<trvtest::EnvEntry> entries = trvtest::MakeSandboxLayout(dir);
  entries.push_back({trvtest::kProcessSandboxVar, dir});
  entries.push_back({kOwnerVar, std::to_string(getpid())});  // execve keeps the id
  entries.push_back({"TZ", "UTC"});
  entries.push_back({"LC_ALL", "en_US.UTF-8"});
  std::vector<std::string> set;
  for (const trvtest::EnvEntry& entry : entries) set.push_back(std::string(entry.name) + "=" + entry.value);
  std::vector<char*> env;
  for (char** e = envp; *e != nullptr; ++e) {
    bool replaced = false;
    for (const trvtest::EnvEntry& entry : entries) replaced = replaced || ValueOf(*e, entry.name) != nullptr;
    if (!replaced) env.push_back(*e);
  }
  for (std::string& s : set) env.push_back(s.data());
  env.push_back(nullptr);
  execve("/proc/self/exe", argv, env.data());
  std::perror("test sandbox: execve");
  _exit(2);
}

// Removes the sandbox when its maker exits: after the tests, before trvcmn's
// own shutdown, whose footer then finds no folder and writes nothing.
struct Remover {
  ~Remover() {
    const char* owner = std::getenv(kOwnerVar);
    const std::string dir = trvtest::ProcessSandboxDir();
    if (owner == nullptr || std::to_string(getpid()) != owner || dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

}  // namespace

__attribute__((section(".preinit_array"), used)) static void (*const enter_sandbox)(int, char**, char**) = Enter;
static Remover remover;
