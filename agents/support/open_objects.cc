// Open objects behind the agent's cookies.
#include "open_objects.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cookies.h"
#include "platform/error_codes.h"

namespace trvagent {
namespace {

using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_PARAMETER;

// Every object opened through AddOpenObject, found by its cookie; each slot below answers
// ERROR_INVALID_HANDLE when its cookie names none here.
Cookies<OpenObject> g_opens;

// The object's size as reads see it now.
bool CurrentSize(const OpenObject& open, uint64_t* size) {
  // A run's end is fixed when it is opened, but a whole file's end is asked of the descriptor each
  // time, so a file that has grown is seen at its new length.
  if (!open.whole_file) {
    *size = open.size;
    return true;
  }
  struct stat st;
  if (fstat(open.fd, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace

int AddOpenObject(std::unique_ptr<OpenObject> object, AGENT_COOKIE* cookie) {
  *cookie = g_opens.Add(std::move(object));
  return 0;
}

int Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size, unsigned long* got) {
  OpenObject* open = g_opens.Find(cookie);
  if (!open || !got) return static_cast<int>(ERROR_INVALID_HANDLE);
  *got = 0;
  // A zero-length read succeeds before the buffer is checked, so a null buffer passes then.
  if (size == 0) return 0;
  if (!buffer) return static_cast<int>(ERROR_INVALID_PARAMETER);
  size_t want = size;
  if (!open->whole_file) {
    // Seek may leave position at or past the end, which also ends here.
    if (open->position >= open->size) return static_cast<int>(platform::ERROR_HANDLE_EOF);
    // A run stops at its size: with begin 100, size 50 and position 40, asking for 20 reads 10
    // bytes from file offset 140.
    want = static_cast<size_t>(std::min<uint64_t>(size, open->size - open->position));
  }
  ssize_t n;
  // A read interrupted by a signal is tried again.
  do {
    n = ::pread(open->fd, buffer, want, static_cast<off_t>(open->begin + open->position));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return static_cast<int>(platform::ERROR_READ_FAULT);
  // No bytes means the file ends before the position, as for a whole file seeked past its end.
  if (n == 0) return static_cast<int>(platform::ERROR_HANDLE_EOF);
  open->position += static_cast<uint64_t>(n);
  *got = static_cast<unsigned long>(n);
  return 0;
}

int ReadAttributes(AGENT_COOKIE cookie, long*, unsigned char* buffer, unsigned long size,
                   unsigned long* needed, unsigned long* count) {
  OpenObject* open = g_opens.Find(cookie);
  if (!open || !needed || !count) return static_cast<int>(ERROR_INVALID_HANDLE);
  // Made on first ask and kept, so later calls size and copy the same pairs.
  if (!open->attributes) open->attributes = open->MakeAttributes();
  const OpenObject::Attributes& attributes = *open->attributes;
  const unsigned long pairs = attributes.size();
  // Two pointers per pair, then each text with its terminator: one pair "location" and "/a" needs
  // 16 + 9 + 3 = 28 bytes with 8-byte pointers.
  unsigned long bytes = pairs * 2 * sizeof(char*);
  for (const auto& [name, value] : attributes) bytes += name.size() + value.size() + 2;
  *needed = bytes;
  *count = pairs;
  // A null buffer with size 0 is a size query: needed and count are set and 0 returned.
  if (!buffer && size == 0) return 0;
  if (!buffer || size < bytes) return static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER);
  // Pointers to name and value of each pair, then the texts they point to.
  auto** pointers = reinterpret_cast<char**>(buffer);
  char* text = reinterpret_cast<char*>(buffer + pairs * 2 * sizeof(char*));
  for (const auto& [name, value] : attributes) {
    for (const std::string* s : {&name, &value}) {
      *pointers++ = text;
      std::memcpy(text, s->c_str(), s->size() + 1);
      text += s->size() + 1;
    }
  }
  return 0;
}

int Seek(AGENT_COOKIE cookie, unsigned long origin, long offset) {
  OpenObject* open = g_opens.Find(cookie);
  if (!open) return static_cast<int>(ERROR_INVALID_HANDLE);
  uint64_t base;
  switch (origin) {
    case AGENT_SEEK_BEGIN: base = 0; break;
    case AGENT_SEEK_CURRENT: base = open->position; break;
    case AGENT_SEEK_END:
      // A whole file whose size cannot be read again cannot be seeked from its end.
      if (!CurrentSize(*open, &base)) return static_cast<int>(ERROR_INVALID_PARAMETER);
      break;
    default: return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
  const int64_t to = static_cast<int64_t>(base) + offset;
  // A negative result is refused and position stays as it was, so position 10 moved -20 from the
  // current gives -10 and fails; a position past the end is kept.
  if (to < 0) return static_cast<int>(ERROR_INVALID_PARAMETER);
  open->position = static_cast<uint64_t>(to);
  return 0;
}

int Tell(AGENT_COOKIE cookie, unsigned long* position) {
  OpenObject* open = g_opens.Find(cookie);
  if (!open || !position) return static_cast<int>(ERROR_INVALID_HANDLE);
  *position = static_cast<unsigned long>(open->position);
  return 0;
}

int GetInfo(AGENT_COOKIE cookie, unsigned long id, void* info) {
  OpenObject* open = g_opens.Find(cookie);
  if (!open || !info) return static_cast<int>(ERROR_INVALID_HANDLE);
  switch (id) {
    // The size at open, even for a whole file that has grown since.
    case AGENT_INFO_SIZE: *static_cast<uint64_t*>(info) = open->size; return 0;
    case AGENT_INFO_MODIFIED: *static_cast<int64_t*>(info) = open->modified; return 0;
    default: return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
}

int Close(AGENT_COOKIE cookie) {
  // A closed cookie is no longer found, so closing twice answers ERROR_INVALID_HANDLE.
  return g_opens.Remove(cookie) ? 0 : static_cast<int>(ERROR_INVALID_HANDLE);
}

void CloseAll() { g_opens.Clear(); }

}  // namespace trvagent
