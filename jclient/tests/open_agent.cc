// An agent for the document-opening tests. Its handles are texts:
//   "size:N"    a document of N bytes (byte i is 'a' + i % 26)
//   "loc:PATH"  a file document whose attribute location is PATH
//   "noloc"     a file document without that attribute
//   "gone"      an object that cannot be opened any more
// Tests read the sizes its reads delivered through OpenAgentReads (the same
// library loaded once more by path).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "trvcmn/agent.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_mu;
std::vector<unsigned long> g_reads;

struct Open {
  std::string handle;
  std::string content;
  size_t position = 0;
};

int DoOpen(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) {
  std::string text(reinterpret_cast<char*>(handle->data), handle->length);
  if (text == "gone") {
    *cookie = AGENT_COOKIE_INVALID;
    return 2;
  }
  auto* open = new Open{text, {}, 0};
  if (text.rfind("size:", 0) == 0) {
    const size_t size = std::stoul(text.substr(5));
    for (size_t i = 0; i < size; ++i) open->content.push_back(static_cast<char>('a' + i % 26));
  }
  *cookie = reinterpret_cast<AGENT_COOKIE>(open);
  return 0;
}

int DoRead(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size, unsigned long* got) {
  auto* open = reinterpret_cast<Open*>(cookie);
  const size_t n = std::min<size_t>(size, open->content.size() - open->position);
  std::memcpy(buffer, open->content.data() + open->position, n);
  open->position += n;
  *got = n;
  if (n == 0) return 38;
  std::lock_guard lock(g_mu);
  g_reads.push_back(n);
  return 0;
}

// The attributes "title" and, for "loc:" handles, "location", as name and
// value pointers followed by the texts.
int DoReadAttributes(AGENT_COOKIE cookie, long*, unsigned char* buffer, unsigned long size,
                     unsigned long* needed, unsigned long* count) {
  const std::string& handle = reinterpret_cast<Open*>(cookie)->handle;
  std::vector<std::string> texts = {"title", "A title"};
  if (handle.rfind("loc:", 0) == 0) {
    texts.push_back("location");
    texts.push_back(handle.substr(4));
  }
  const unsigned long pairs = texts.size() / 2;
  unsigned long bytes = texts.size() * sizeof(char*);
  for (const std::string& t : texts) bytes += t.size() + 1;
  *needed = bytes;
  *count = pairs;
  if (buffer == nullptr || size == 0) return 0;
  if (size < bytes) return 122;
  auto** pointers = reinterpret_cast<char**>(buffer);
  char* text = reinterpret_cast<char*>(buffer + texts.size() * sizeof(char*));
  for (size_t i = 0; i < texts.size(); ++i) {
    pointers[i] = text;
    std::memcpy(text, texts[i].c_str(), texts[i].size() + 1);
    text += texts[i].size() + 1;
  }
  return 0;
}

int DoSeek(AGENT_COOKIE, unsigned long, long) { return 1; }
int DoTell(AGENT_COOKIE, unsigned long*) { return 1; }
int DoGetInfo(AGENT_COOKIE, unsigned long, void*) { return 50; }

int DoClose(AGENT_COOKIE cookie) {
  delete reinterpret_cast<Open*>(cookie);
  return 0;
}

int DoDeInit() { return 0; }

AGENT_VECTORS g_vectors = {
    nullptr, nullptr, nullptr,
    {DoOpen, DoRead, DoReadAttributes, DoSeek, DoTell, DoGetInfo, DoClose},
    nullptr, nullptr, nullptr, nullptr,
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    nullptr, nullptr, nullptr, DoDeInit,
};

}  // namespace

TEST_EXPORT int initAgent(const char*, AGENT_LOG_FN, const char*, AGENT_VECTORS** vectors,
                          const char** name) {
  *vectors = &g_vectors;
  *name = "Open Agent";
  return 0;
}

// The sizes delivered by the reads since the last call, then forgets them.
TEST_EXPORT size_t OpenAgentReads(unsigned long* sizes, size_t capacity) {
  std::lock_guard lock(g_mu);
  const size_t n = std::min(capacity, g_reads.size());
  std::copy_n(g_reads.begin(), n, sizes);
  g_reads.clear();
  return n;
}
