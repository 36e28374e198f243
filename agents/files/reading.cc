// Open files behind the agent's cookies.
#include "reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent_state.h"
#include "cookies.h"
#include "extract_file.h"
#include "paths.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/unique_fd.h"
#include "roots.h"

namespace trvfiles {
namespace {

using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_PARAMETER;

struct OpenFile {
  platform::UniqueFd fd;
  std::string path;
  uint64_t size = 0;
  int64_t modified = 0;
  // Filled by the first ReadAttributes.
  bool have_attributes = false;
  std::vector<std::pair<std::string, std::string>> attributes;
};

Cookies<OpenFile> g_opens;

OpenFile* FindOpen(AGENT_COOKIE cookie) { return g_opens.Find(cookie); }

void FillAttributes(OpenFile* open) {
  const std::string extension = ExtensionOf(open->path);
  Extracted extracted;
  Budget budget(Budget::Clock::now() + kExtractorTimeout);
  ExtractFile(open->path, extension, &extracted, budget);
  // The location stays the raw path: a viewer opens the file by it.
  open->attributes = {
      {"location", open->path},
      {"title", platform::Utf8ToCp1252(extracted.title.empty() ? BaseName(open->path)
                                                                : extracted.title)},
      {"extension", extension},
  };
  if (!extracted.subject.empty())
    open->attributes.push_back({"subject", platform::Utf8ToCp1252(extracted.subject)});
  if (!extracted.author.empty())
    open->attributes.push_back({"author", platform::Utf8ToCp1252(extracted.author)});
  open->have_attributes = true;
}

}  // namespace

int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) {
  if (!cookie) return static_cast<int>(ERROR_INVALID_PARAMETER);
  *cookie = AGENT_COOKIE_INVALID;
  if (!handle) return static_cast<int>(ERROR_INVALID_PARAMETER);
  const std::string path = PathOf(handle);
  if (!ValidPath(path)) return static_cast<int>(platform::ERROR_BAD_PATHNAME);
  if (const int rc = trvagent::CheckInsideRoots(path); rc != 0) {
    trvagent::Log(__LINE__, "refused to open %s: not below a root of this agent", path.c_str());
    return rc;
  }
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return ErrnoCode(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return static_cast<int>(platform::ERROR_ACCESS_DENIED);
  auto open = std::make_unique<OpenFile>();
  open->fd = std::move(fd);
  open->path = path;
  open->size = static_cast<uint64_t>(st.st_size);
  open->modified = Nanoseconds(st.st_mtim);
  *cookie = g_opens.Add(std::move(open));
  return 0;
}

int Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size, unsigned long* got) {
  OpenFile* open = FindOpen(cookie);
  if (!open || !got) return static_cast<int>(ERROR_INVALID_HANDLE);
  *got = 0;
  if (size == 0) return 0;
  if (!buffer) return static_cast<int>(ERROR_INVALID_PARAMETER);
  ssize_t n;
  do {
    n = ::read(open->fd.get(), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return static_cast<int>(platform::ERROR_READ_FAULT);
  if (n == 0) return static_cast<int>(platform::ERROR_HANDLE_EOF);
  *got = static_cast<unsigned long>(n);
  return 0;
}

int ReadAttributes(AGENT_COOKIE cookie, long*, unsigned char* buffer, unsigned long size,
                   unsigned long* needed, unsigned long* count) {
  OpenFile* open = FindOpen(cookie);
  if (!open || !needed || !count) return static_cast<int>(ERROR_INVALID_HANDLE);
  if (!open->have_attributes) FillAttributes(open);
  const unsigned long pairs = open->attributes.size();
  unsigned long bytes = pairs * 2 * sizeof(char*);
  for (const auto& [name, value] : open->attributes) bytes += name.size() + value.size() + 2;
  *needed = bytes;
  *count = pairs;
  if (!buffer && size == 0) return 0;
  if (!buffer || size < bytes) return static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER);
  auto** pointers = reinterpret_cast<char**>(buffer);
  char* text = reinterpret_cast<char*>(buffer + pairs * 2 * sizeof(char*));
  for (unsigned long i = 0; i < pairs; ++i) {
    for (int part = 0; part < 2; ++part) {
      const std::string& s = part == 0 ? open->attributes[i].first : open->attributes[i].second;
      pointers[2 * i + part] = text;
      std::memcpy(text, s.c_str(), s.size() + 1);
      text += s.size() + 1;
    }
  }
  return 0;
}

int Seek(AGENT_COOKIE cookie, unsigned long origin, long offset) {
  OpenFile* open = FindOpen(cookie);
  if (!open) return static_cast<int>(ERROR_INVALID_HANDLE);
  int whence;
  switch (origin) {
    case AGENT_SEEK_BEGIN: whence = SEEK_SET; break;
    case AGENT_SEEK_CURRENT: whence = SEEK_CUR; break;
    case AGENT_SEEK_END: whence = SEEK_END; break;
    default: return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
  if (lseek(open->fd.get(), offset, whence) < 0) return static_cast<int>(ERROR_INVALID_PARAMETER);
  return 0;
}

int Tell(AGENT_COOKIE cookie, unsigned long* position) {
  OpenFile* open = FindOpen(cookie);
  if (!open || !position) return static_cast<int>(ERROR_INVALID_HANDLE);
  const off_t at = lseek(open->fd.get(), 0, SEEK_CUR);
  if (at < 0) return ErrnoCode(errno);
  *position = static_cast<unsigned long>(at);
  return 0;
}

int GetInfo(AGENT_COOKIE cookie, unsigned long id, void* info) {
  OpenFile* open = FindOpen(cookie);
  if (!open || !info) return static_cast<int>(ERROR_INVALID_HANDLE);
  switch (id) {
    case AGENT_INFO_SIZE: *static_cast<uint64_t*>(info) = open->size; return 0;
    case AGENT_INFO_MODIFIED: *static_cast<int64_t*>(info) = open->modified; return 0;
    default: return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
}

int Close(AGENT_COOKIE cookie) {
  return g_opens.Remove(cookie) ? 0 : static_cast<int>(ERROR_INVALID_HANDLE);
}

void CloseAll() { g_opens.Clear(); }

}  // namespace trvfiles
