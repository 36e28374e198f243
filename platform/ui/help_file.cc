// The help file reader: topics by number from one plain-text file.
#include "help_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace platform::ui_internal {
namespace {

// Each prefix includes its trailing blank, so ".topic" with nothing after it is read as topic
// text, not as a directive.
constexpr std::string_view kTopic = ".topic ";
constexpr std::string_view kWhatsThis = ".whatsthis ";

// The message names the file and the line number where the format broke.
Status Malformed(const std::string& name, size_t line, const std::string& what) {
  return Status::Error(ERROR_BAD_FORMAT, name + ": line " + std::to_string(line) + ": " + what);
}

// Blank lines around a topic are layout, not text.
std::string Joined(std::vector<std::string_view>& lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // This strips the blank lines before and after a topic and joins the rest with '\n'. It then
  // clears the lines so the next topic starts empty.
  size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  std::string text;
  for (size_t i = first; i < lines.size(); ++i) {
    if (i > first) text += '\n';
    text += lines[i];
  }
  lines.clear();
  return text;
}

// The file is read line by line, and '#' lines are skipped everywhere, inside topics as well.
// Before the first .topic, only .whatsthis lines count and all other lines are ignored. number
// counts every physical line, skipped ones included.
Result<HelpFile> ParseHelpFile(std::string_view text, const std::string& name) {
  HelpFile file;
  std::vector<std::string_view> lines;  // of the topic being read
  std::string* topic = nullptr;
  size_t number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line with no '\n' is taken whole.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    // Lines ending in CRLF are read the same as lines ending in LF.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('#')) continue;
    if (line.starts_with(kTopic)) {
      std::string_view digits = line.substr(kTopic.size());
      uint32_t id = 0;
      // from_chars takes no sign or leading blank, and fails on values over 32 bits. Together with
      // the check below, ".topic 12 " or ".topic 1x" is rejected.
      auto [rest, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
      if (ec != std::errc() || rest != digits.data() + digits.size()) {
        return Malformed(name, number, "\"" + std::string(digits) + "\" is not a topic number");
      }
      // The previous topic's text is finished before the new one starts.
      if (topic != nullptr) *topic = Joined(lines);
      // first_topic is the first topic in file order, not the smallest number.
      if (file.topics.empty()) file.first_topic = id;
      auto [it, added] = file.topics.emplace(id, std::string());
      if (!added) return Malformed(name, number, "topic " + std::to_string(id) + " comes twice");
      // Pointers into a std::map stay valid as later topics are added.
      topic = &it->second;
    } else if (topic == nullptr) {
      // When .whatsthis appears more than once, the last one wins.
      if (line.starts_with(kWhatsThis)) file.whats_this = line.substr(kWhatsThis.size());
    } else {
      lines.push_back(line);
    }
  }
  if (topic != nullptr) *topic = Joined(lines);
  return file;
}

}  // namespace

Result<HelpFile> ReadHelpFile(const std::string& path) {
  // Opening with O_NONBLOCK keeps a FIFO or device from blocking here; such files are then turned
  // away by the S_ISREG check.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrnoStatus(errno, path);
  struct stat st;
  // The size is checked before any buffer is allocated.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxHelpFileSize) {
    close(fd);
    return Status::Error(ERROR_INVALID_DATA, path + ": not a help file");
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;  // shorter than it was a moment ago: what is there
    } else if (errno != EINTR) {
      int error = errno;
      close(fd);
      return ErrnoStatus(error, path);
    }
  }
  close(fd);
  // If the file shrank while it was being read, only the bytes actually read are parsed.
  text.resize(got);
  return ParseHelpFile(text, path);
}

}  // namespace platform::ui_internal
