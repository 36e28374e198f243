// trvmail: the mail agent (type 1, a "mail" source). Its roots are folders
// or mbox files (the "Path" of each root key); its documents are the
// messages of the Maildirs and mboxes below them (handles.h). This file
// holds its entry point and its operation table.
#include <cstring>
#include <iterator>
#include <mutex>

#include "mail_documents.h"
#include "mail_listing.h"
#include "mail_reading.h"
#include "mail_roots.h"
#include "mail_state.h"
#include "platform/error_codes.h"
#include "trvcmn/agent.h"

#define TRVMAIL_EXPORT extern "C" __attribute__((visibility("default")))

namespace trvmail {
namespace {

constexpr char kDisplayName[] = "Mail";
constexpr const char* kFieldNames[] = {"location", "title", "subject", "author",
                                       "from",     "to",    "cc",      "extension"};

int GetFieldNames(char** buffer, unsigned long capacity, unsigned long* needed,
                  unsigned long* count) {
  constexpr unsigned long kCount = std::size(kFieldNames);
  unsigned long bytes = kCount * sizeof(char*);
  for (const char* name : kFieldNames) bytes += std::strlen(name) + 1;
  if (needed) *needed = bytes;
  if (!buffer || capacity < bytes) return static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER);
  char* text = reinterpret_cast<char*>(buffer + kCount);
  for (unsigned long i = 0; i < kCount; ++i) {
    buffer[i] = text;
    const size_t n = std::strlen(kFieldNames[i]) + 1;
    std::memcpy(text, kFieldNames[i], n);
    text += n;
  }
  if (count) *count = kCount;
  return 0;
}

void SetCancel(AGENT_CANCELLED_FN cancelled, void* context) {
  std::lock_guard<std::mutex> lock(g_mail.mu);
  g_mail.cancelled = cancelled;
  g_mail.cancel_context = cancelled ? context : nullptr;
}

int GetDebug() { return g_mail.debug; }
void SetDebug(int on) { g_mail.debug = on; }

int DeInit() {
  CloseAll();
  EndAllEnumerations();
  ForgetRoots();
  std::lock_guard<std::mutex> lock(g_mail.mu);
  g_mail.log = nullptr;
  g_mail.cancelled = nullptr;
  g_mail.cancel_context = nullptr;
  return 0;
}

static_assert(AGENT_SLOT_SET_CANCEL == 0);
AGENT_VECTORS g_vectors = {
    EnumBegin,
    EnumNext,
    EnumEnd,
    {Open, Read, ReadAttributes, Seek, Tell, GetInfo, Close},
    GetDocument,
    FreeDocument,
    nullptr,
    GetRootLocation,
    // Slot 15 is the first reserved one.
    {reinterpret_cast<void*>(SetCancel), nullptr, nullptr, nullptr, nullptr},
    GetFieldNames,
    GetDebug,
    SetDebug,
    DeInit,
};

}  // namespace
}  // namespace trvmail

TRVMAIL_EXPORT int initAgent(const char* key, AGENT_LOG_FN log, const char* /*language*/,
                             AGENT_VECTORS** vectors, const char** name) {
  if (!key || !vectors || !name) return 1;
  trvmail::g_mail.key = key;
  trvmail::g_mail.log = log;
  trvmail::g_mail.debug = 0;
  *vectors = &trvmail::g_vectors;
  *name = trvmail::kDisplayName;
  return 0;
}
