// Starting the viewers and the run program, always with an argument
// vector: a document path or object string reaches the program as one
// argument and can never change what runs.
#include "viewer.h"

#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#include "trvcmn/config.h"

namespace jclient {
namespace {

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

platform::Result<platform::Child> Start(std::vector<std::string> argv) {
  platform::SpawnOptions options;
  options.argv = std::move(argv);
  return platform::Spawn(options);
}

}  // namespace

std::string HelperDirectory() {
  if (const char* own = std::getenv("TREVALO_HELPER_DIR"); own != nullptr && *own != '\0')
    return WithSlash(own);
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&HelperDirectory), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::string library = info.dli_fname;
  return library.substr(0, library.rfind('/') + 1);
}

std::optional<platform::Process> StartViewer(const std::string& path, std::string* failure) {
  std::string install;
  if (GetRegValue(kQuickViewPlusKey, "InstallPath", install)) {
    auto started = Start({WithSlash(install) + "program/qvp32.exe", path});
    if (started.ok()) return std::move(started->process);
    *failure = started.status().message() + "; ";
  }
  // Never a folder relative to the current one.
  const std::string helpers = HelperDirectory();
  if (helpers.empty()) {
    *failure += "the folder of the helper programs is unknown";
    return std::nullopt;
  }
  auto started = Start({helpers + "viewers/quikview.exe", path});
  if (started.ok()) return std::move(started->process);
  *failure += started.status().message();
  return std::nullopt;
}

platform::Status StartRunProgram(const std::string& object_string) {
  constexpr char kRunProgram[] = "trvrun";
  std::string program = kRunProgram;
  std::string dir;
  if (GetAppPath(&dir) && platform::FindProgram(dir + "/" + kRunProgram).ok())
    program = dir + "/" + kRunProgram;
  auto started = Start({program, object_string});
  return started.ok() ? platform::Status() : started.status();
}

}  // namespace jclient
