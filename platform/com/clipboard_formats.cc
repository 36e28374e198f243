// The session's table of registered clipboard formats, in a file of the
// runtime directory shared by the user's processes.
#include "platform/clipboard_formats.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <string>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr char kFileName[] = "clipboard-formats";
constexpr uint32_t kLastFormat = 0xFFFF;

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Formats already known to this process, by folded name. Numbers never
// change once given, so they may be kept.
std::mutex g_mu;
std::map<std::string, uint32_t>& Known() {
  static auto* known = new std::map<std::string, uint32_t>;
  return *known;
}

// Reads every "<hex> <name>" line of the file into Known(); the highest
// number seen goes to *highest. A line that does not parse is skipped.
void ReadTable(int fd, uint32_t* highest) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written is not there yet
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= line.size()) continue;
    uint32_t number = 0;
    auto [rest, error] = std::from_chars(line.data(), line.data() + blank, number, 16);
    if (error != std::errc() || rest != line.data() + blank) continue;
    if (number < kFirstRegisteredFormat || number > kLastFormat) continue;
    Known().emplace(Folded(line.substr(blank + 1)), number);
    if (number > *highest) *highest = number;
  }
}

bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

uint32_t RegisterClipboardFormat(std::string_view name) {
  if (!ValidName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key = Folded(name);
  std::lock_guard lock(g_mu);
  if (auto it = Known().find(key); it != Known().end()) return it->second;
  Result<std::string> runtime = GetRuntimeDirectory();
  if (!runtime.ok()) {
    SetLastError(runtime.status().code());
    return 0;
  }
  std::string path = *runtime + kFileName;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return 0;
  }
  uint32_t number = 0;
  if (flock(fd, LOCK_EX) == 0) {
    uint32_t highest = kFirstRegisteredFormat - 1;
    ReadTable(fd, &highest);
    if (auto it = Known().find(key); it != Known().end()) {
      number = it->second;
    } else if (highest >= kLastFormat) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else {
      char hex[8];
      auto end = std::to_chars(hex, hex + sizeof hex, highest + 1, 16).ptr;
      std::string line(hex, end);
      for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      line += ' ' + std::string(name) + '\n';
      if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
        number = highest + 1;
        Known().emplace(key, number);
      } else {
        SetLastError(ERROR_WRITE_FAULT);
      }
    }
  } else {
    SetLastError(ErrorFromErrno(errno));
  }
  close(fd);  // also drops the lock
  return number;
}

}  // namespace platform
