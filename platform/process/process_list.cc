// The process list and process start times, read from /proc.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "platform/process.h"

namespace platform {
namespace {

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The program file's base name; the kernel marks a replaced or removed file
// with " (deleted)", which is not part of its name.
std::string ExeName(const std::string& dir) {
  char buf[PATH_MAX];
  ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path.substr(path.rfind('/') + 1);
}

std::optional<uid_t> RealUid(const std::string& dir) {
  std::ifstream in(dir + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      uid_t uid;
      if (fields >> uid) return uid;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> list;
  DIR* proc = opendir("/proc");
  if (!proc) return list;
  while (dirent* e = readdir(proc)) {
    char* end;
    long pid = strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::string dir = std::string("/proc/") + e->d_name;
    std::optional<uid_t> uid = RealUid(dir);
    if (!uid) continue;  // ended meanwhile
    ProcessEntry entry{static_cast<pid_t>(pid), *uid, ExeName(dir)};
    if (entry.name.empty()) entry.name = ReadFirstLine(dir + "/comm");
    if (entry.name.empty()) continue;
    list.push_back(std::move(entry));
  }
  closedir(proc);
  std::sort(list.begin(), list.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return list;
}

std::optional<uint64_t> ProcessStartTime(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
  // The program name in brackets may hold blanks and brackets: fields are
  // counted after the last ")". Field 3 (state) follows it; 22 is the start.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i < 22; ++i) {
    if (!(fields >> field)) return std::nullopt;
  }
  uint64_t start;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

}  // namespace platform
