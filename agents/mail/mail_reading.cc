// Open messages behind the agent's cookies.
#include "mail_reading.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cookies.h"
#include "mail_documents.h"
#include "message_text.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace trvmail {
namespace {

using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_PARAMETER;

struct OpenObject {
  MessageFile file;
  uint64_t position = 0;  // from the message's first byte
  // Filled by the first ReadAttributes.
  bool have_attributes = false;
  std::vector<std::pair<std::string, std::string>> attributes;

  uint64_t size() const { return file.end - file.begin; }
};

trvfiles::Cookies<OpenObject> g_opens;

void FillAttributes(OpenObject* open) {
  std::string bytes;
  MessageText message;
  trvfiles::Budget budget(trvfiles::Budget::Clock::now() + std::chrono::seconds(60));
  if (ReadWhole(open->file, &bytes, budget) == 0) ReadMessageText(bytes, &message, &budget);
  // The location stays the raw path; a message is shown as the mail it is.
  open->attributes = {
      {"location", open->file.path},
      {"title", platform::Utf8ToCp1252(message.subject)},
      {"extension", "eml"},
  };
  if (!message.from.empty()) open->attributes.push_back({"from", platform::Utf8ToCp1252(message.from)});
  if (!message.author.empty())
    open->attributes.push_back({"author", platform::Utf8ToCp1252(message.author)});
  open->have_attributes = true;
}

}  // namespace

int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) {
  if (!cookie) return static_cast<int>(ERROR_INVALID_PARAMETER);
  *cookie = AGENT_COOKIE_INVALID;
  auto open = std::make_unique<OpenObject>();
  if (const int rc = OpenHandle(handle, &open->file); rc != 0) return rc;
  *cookie = g_opens.Add(std::move(open));
  return 0;
}

int Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size, unsigned long* got) {
  OpenObject* open = g_opens.Find(cookie);
  if (!open || !got) return static_cast<int>(ERROR_INVALID_HANDLE);
  *got = 0;
  if (size == 0) return 0;
  if (!buffer) return static_cast<int>(ERROR_INVALID_PARAMETER);
  if (open->position >= open->size()) return static_cast<int>(platform::ERROR_HANDLE_EOF);
  const size_t want = static_cast<size_t>(std::min<uint64_t>(size, open->size() - open->position));
  ssize_t n;
  do {
    n = ::pread(open->file.fd.get(), buffer, want, static_cast<off_t>(open->file.begin + open->position));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return static_cast<int>(platform::ERROR_READ_FAULT);
  if (n == 0) return static_cast<int>(platform::ERROR_HANDLE_EOF);
  open->position += static_cast<uint64_t>(n);
  *got = static_cast<unsigned long>(n);
  return 0;
}

int ReadAttributes(AGENT_COOKIE cookie, long*, unsigned char* buffer, unsigned long size,
                   unsigned long* needed, unsigned long* count) {
  OpenObject* open = g_opens.Find(cookie);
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
    for (const std::string* s : {&open->attributes[i].first, &open->attributes[i].second}) {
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
  int64_t base;
  switch (origin) {
    case AGENT_SEEK_BEGIN: base = 0; break;
    case AGENT_SEEK_CURRENT: base = static_cast<int64_t>(open->position); break;
    case AGENT_SEEK_END: base = static_cast<int64_t>(open->size()); break;
    default: return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
  const int64_t to = base + offset;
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
    case AGENT_INFO_SIZE: *static_cast<uint64_t*>(info) = open->size(); return 0;
    case AGENT_INFO_MODIFIED: *static_cast<int64_t*>(info) = open->file.file_time; return 0;
    default: return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
}

int Close(AGENT_COOKIE cookie) {
  return g_opens.Remove(cookie) ? 0 : static_cast<int>(ERROR_INVALID_HANDLE);
}

void CloseAll() { g_opens.Clear(); }

}  // namespace trvmail
