// trvmail: the mail agent (type 1, a "mail" source). Its roots are folders
// or mbox files (the "Path" of each root key); its documents are the
// messages of the Maildirs and mboxes below them (handles.h). This file
// holds its entry point and its operation table.
#include <mutex>

#include "agent_state.h"
#include "field_names.h"
#include "mail_documents.h"
#include "mail_listing.h"
#include "mail_reading.h"
#include "platform/error_codes.h"
#include "roots.h"
#include "trvcmn/agent.h"

#define TRVMAIL_EXPORT extern "C" __attribute__((visibility("default")))

// The agent's state, named in its log entries as TRVMAIL.
trvagent::AgentState trvagent::g_agent{.unit = "TRVMAIL"};

namespace trvmail {
namespace {

constexpr char kDisplayName[] = "Mail";
constexpr const char* kFieldNames[] = {"location", "title", "subject", "author",
                                       "from",     "to",    "cc",      "extension"};

int GetFieldNames(char** buffer, unsigned long capacity, unsigned long* needed, unsigned long* count) {
  return trvagent::CopyFieldNames(kFieldNames, buffer, capacity, needed, count);
}

void SetCancel(AGENT_CANCELLED_FN cancelled, void* context) {
  std::lock_guard<std::mutex> lock(trvagent::g_agent.mu);
  trvagent::g_agent.cancelled = cancelled;
  trvagent::g_agent.cancel_context = cancelled ? context : nullptr;
}

int GetDebug() { return trvagent::g_agent.debug; }
void SetDebug(int on) { trvagent::g_agent.debug = on; }

int DeInit() {
  CloseAll();
  EndAllEnumerations();
  trvagent::ForgetRoots();
  std::lock_guard<std::mutex> lock(trvagent::g_agent.mu);
  trvagent::g_agent.log = nullptr;
  trvagent::g_agent.cancelled = nullptr;
  trvagent::g_agent.cancel_context = nullptr;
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
    trvagent::GetRootLocation,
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
  trvagent::g_agent.key = key;
  trvagent::g_agent.log = log;
  trvagent::g_agent.debug = 0;
  *vectors = &trvmail::g_vectors;
  *name = trvmail::kDisplayName;
  return 0;
}
