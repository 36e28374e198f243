// Process services of the configuration family: host directory, language,
// help file, existence tests and the debug switch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "config_paths.h"
#include "platform/module.h"
#include "trvcmn/config.h"
#include "trvcmn_app.h"

namespace {
// Atomic only so that threads may flip it without a data race; no ordering
// is implied.
std::atomic<int> debug_switch{0};
}  // namespace

namespace trvcmn {

std::string ReadLanguageCode() {
  std::string code;
  GetRegValue(kConfigRoot, "Language", code);
  return code;
}

std::string BuildHelpFilePath(const std::string& language) {
  std::string path;
  GetAppPath(&path);
  path += "/zeruzovoru";
  if (language != "EN") path += language;
  return path + ".hlp";
}

}  // namespace trvcmn

std::string IndexerProgram() {
  constexpr char kIndexer[] = "zeruzovoru";
  std::string dir;
  if (GetAppPath(&dir) && FileExists((dir + "/" + kIndexer).c_str())) return dir + "/" + kIndexer;
  return kIndexer;
}

int GetAppPath(std::string* out) {
  std::string exe = platform::GetModuleFileName(nullptr);
  if (exe.empty()) return 0;
  *out = exe;
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return 0;
  out->resize(slash);
  return 1;
}

const char* GetLanguage() { return trvcmn::App().language().c_str(); }

const char* GetHelpFilePath() { return trvcmn::App().help_file_path().c_str(); }

// Tested without making the path current: the current directory belongs to
// the whole process, and changing it even briefly disturbs other threads.
// A directory can be made current when it exists and we may search it.
int DirectoryExists(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  return faccessat(AT_FDCWD, path, X_OK, AT_EACCESS) == 0 ? 1 : 0;
}

int FileExists(const char* path) {
  // O_NONBLOCK keeps a FIFO from blocking the test.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  bool is_dir = fstat(fd, &st) != 0 || S_ISDIR(st.st_mode);
  close(fd);
  return is_dir ? 0 : 1;
}

void CommonSetDebug(int on) { debug_switch.store(on, std::memory_order_relaxed); }

int CommonGetDebug() { return debug_switch.load(std::memory_order_relaxed); }
