// Keeping and reading the last search's page.
#include "last_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace trevalo {
namespace {

// Turns a search reply into the page of hits it showed, keeps that page as a file in the runtime
// folder, and reads one hit back by its shown number. PageOfReply scans the reply's lines,
// SaveLastSearch writes a "first=" header line and then one object string per line, and
// HitOfLastSearch checks that header and counts lines from it. A save must come before any lookup;
// with no file, the lookup fails with ERROR_FILE_NOT_FOUND.
constexpr char kFileName[] = "last-search";
constexpr std::string_view kFirst = "first=";

// The whole text must be a number, so "12x" and an empty text both fail.
bool ParseLong(std::string_view text, long* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Only digits and uppercase A to F pass, so a lowercase or blank line makes the file count as not
// a kept search.
bool IsObjectString(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

ShownHits PageOfReply(std::string_view reply) {
  ShownHits page;
  size_t at = 0;
  while (at < reply.size()) {
    size_t end = reply.find('\n', at);
    if (end == std::string_view::npos) end = reply.size();
    std::string_view line = reply.substr(at, end - at);
    if (line.substr(0, 5) == "docs=") {
      // For "docs=11 more" this takes "11"; with no space, find gives npos and substr takes the
      // rest of the line.
      std::string_view number = line.substr(5, line.find(' ') - 5);
      long first = 1;
      // A number that does not parse leaves first at its default of 1.
      if (ParseLong(number, &first)) page.first = first;
    } else if (line.substr(0, 9) == "objectid=") {
      page.object_ids.emplace_back(line.substr(9));
    }
    at = end + 1;
  }
  return page;
}

platform::Status SaveLastSearch(const std::string& dir, const ShownHits& page) {
  std::string text = std::string(kFirst) + std::to_string(page.first) + "\n";
  for (const std::string& id : page.object_ids) text += id + "\n";
  std::string temp = dir + kFileName + ".XXXXXX";
  // mkstemp replaces the XXXXXX in temp and creates a new file that only the owner can read.
  int fd = mkstemp(temp.data());
  if (fd < 0) return platform::ErrnoStatus(errno, temp);
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close runs even after a short write, so the descriptor is never leaked.
  written = close(fd) == 0 && written;
  if (!written || rename(temp.c_str(), (dir + kFileName).c_str()) != 0) {
    // errno is read before unlink, which could change it.
    platform::Status failed = platform::ErrnoStatus(errno, dir + kFileName);
    unlink(temp.c_str());
    return failed;
  }
  return platform::Status();
}

platform::Result<std::string> HitOfLastSearch(const std::string& dir, long number) {
  const std::string path = dir + kFileName;
  std::ifstream in(path);
  if (!in) return platform::Status::Error(platform::ERROR_FILE_NOT_FOUND, "no search to open a hit of: search first");
  std::string line;
  long first = 0;
  if (!std::getline(in, line) || line.compare(0, kFirst.size(), kFirst) != 0 ||
      !ParseLong(std::string_view(line).substr(kFirst.size()), &first)) {
    return platform::Status::Error(platform::ERROR_INVALID_DATA, path + ": not a kept search");
  }
  // For first=11, the three lines that follow are hits 11, 12 and 13, so number 12 finds the
  // second line.
  long last = first - 1;
  std::string found;
  while (std::getline(in, line)) {
    // Any bad line fails the lookup, even one that comes after the hit sought.
    if (!IsObjectString(line)) return platform::Status::Error(platform::ERROR_INVALID_DATA, path + ": not a kept search");
    if (++last == number) found = line;
  }
  if (found.empty()) {
    // last stays below first only when the file holds no object strings.
    std::string shown = last < first ? "it found nothing"
                                     : "it showed hits " + std::to_string(first) + " to " + std::to_string(last);
    return platform::Status::Error(platform::ERROR_INVALID_PARAMETER,
                                   "hit " + std::to_string(number) + " is not on the last search's page: " + shown);
  }
  return found;
}

}  // namespace trevalo
