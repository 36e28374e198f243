// A small agent for the agent table's tests, built several times with a
// different fault each time (see CMakeLists.txt):
//   TEST_AGENT_NO_INIT       the library has no initAgent
//   TEST_AGENT_INIT_FAILS    initAgent answers 1
//   TEST_AGENT_DEINIT_FAILS  DeInit answers 1
//   TEST_AGENT_NAMED_BY_KEY  its display name is its key's last part
// It serves one object: the bytes of its handle, read back as its content.
// Tests reach its counters through TestAgentState (the same library loaded
// once more by name).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "trvcmn/agent.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  int inits = 0;
  int deinits = 0;
  int debug = 0;
  std::string key;
  std::string language;
};
State g_state;

struct Open {
  std::string content;
  size_t position = 0;
};

int DoOpen(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) {
  if (handle->length == 0) {
    *cookie = AGENT_COOKIE_INVALID;
    return 2;
  }
  *cookie = reinterpret_cast<AGENT_COOKIE>(
      new Open{std::string(reinterpret_cast<char*>(handle->data), handle->length)});
  return 0;
}

int DoRead(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size, unsigned long* got) {
  auto* open = reinterpret_cast<Open*>(cookie);
  const size_t n = std::min<size_t>(size, open->content.size() - open->position);
  std::memcpy(buffer, open->content.data() + open->position, n);
  open->position += n;
  *got = n;
  return n == 0 ? 38 : 0;
}

int DoReadAttributes(AGENT_COOKIE, long*, unsigned char*, unsigned long, unsigned long* needed,
                     unsigned long* count) {
  *needed = 0;
  *count = 0;
  return 0;
}

int DoSeek(AGENT_COOKIE cookie, unsigned long, long offset) {
  reinterpret_cast<Open*>(cookie)->position = static_cast<size_t>(offset);
  return 0;
}

int DoTell(AGENT_COOKIE cookie, unsigned long* position) {
  *position = reinterpret_cast<Open*>(cookie)->position;
  return 0;
}

int DoGetInfo(AGENT_COOKIE, unsigned long, void*) { return 50; }

int DoClose(AGENT_COOKIE cookie) {
  delete reinterpret_cast<Open*>(cookie);
  return 0;
}

// Field names "alpha" and "beta", laid out as the slot asks.
int DoGetFieldNames(char** buffer, unsigned long capacity, unsigned long* needed,
                    unsigned long* count) {
  static const char* const kNames[] = {"alpha", "beta"};
  constexpr unsigned long kCount = 2;
  unsigned long bytes = kCount * sizeof(char*);
  for (const char* n : kNames) bytes += std::strlen(n) + 1;
  *needed = bytes;
  if (capacity < bytes || !buffer) return 122;
  char* text = reinterpret_cast<char*>(buffer + kCount);
  for (unsigned long i = 0; i < kCount; ++i) {
    buffer[i] = text;
    std::strcpy(text, kNames[i]);
    text += std::strlen(kNames[i]) + 1;
  }
  *count = kCount;
  return 0;
}

int DoGetDebug() { return g_state.debug; }
void DoSetDebug(int on) { g_state.debug = on; }

int DoDeInit() {
  ++g_state.deinits;
#ifdef TEST_AGENT_DEINIT_FAILS
  return 1;
#else
  return 0;
#endif
}

[[maybe_unused]] AGENT_VECTORS g_vectors = {
    nullptr, nullptr, nullptr,
    {DoOpen, DoRead, DoReadAttributes, DoSeek, DoTell, DoGetInfo, DoClose},
    nullptr, nullptr, nullptr, nullptr,
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    DoGetFieldNames, DoGetDebug, DoSetDebug, DoDeInit,
};

}  // namespace

#ifndef TEST_AGENT_NO_INIT
TEST_EXPORT int initAgent(const char* key, AGENT_LOG_FN log, const char* language,
                          AGENT_VECTORS** vectors, const char** name) {
  ++g_state.inits;
  g_state.key = key;
  g_state.language = language ? language : "";
  log("test agent: init for %s\n", key);
#ifdef TEST_AGENT_INIT_FAILS
  (void)vectors;
  (void)name;
  return 1;
#else
  *vectors = &g_vectors;
  // The table copies the name at once: hand out a buffer that is reused.
  static char display[64];
#ifdef TEST_AGENT_NAMED_BY_KEY
  const char* last = std::strrchr(key, '\\');
  std::snprintf(display, sizeof display, "%s", last != nullptr ? last + 1 : key);
#else
  std::strcpy(display, "Test Agent");
#endif
  *name = display;
  return 0;
#endif
}
#endif

// For the tests: how often initAgent and DeInit ran, and the key and
// language initAgent received.
TEST_EXPORT void TestAgentState(int* inits, int* deinits, const char** key,
                                const char** language) {
  *inits = g_state.inits;
  *deinits = g_state.deinits;
  *key = g_state.key.c_str();
  *language = g_state.language.c_str();
}

// For the tests: the agent's debug switch.
TEST_EXPORT int TestAgentDebug() { return g_state.debug; }
