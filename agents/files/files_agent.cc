// trvfiles: the file-system agent (type 0, the "docs" source). Its roots are
// folders (the "Path" of each root key); its documents are the files below
// them; a document's handle holds the file's path as raw bytes. This file
// holds its entry point and its operation table.
#include <mutex>

#include "agent_state.h"
#include "documents.h"
#include "field_names.h"
#include "listing.h"
#include "platform/error_codes.h"
#include "reading.h"
#include "roots.h"
#include "trvcmn/agent.h"

#define TRVFILES_EXPORT extern "C" __attribute__((visibility("default")))

// The agent's state, named in its log entries as TRVFILES.
trvagent::AgentState trvagent::g_agent{.unit = "TRVFILES"};

namespace trvfiles {
namespace {

constexpr char kDisplayName[] = "Documents";
constexpr const char* kFieldNames[] = {"location", "title", "extension", "subject", "author"};

int GetFieldNames(char** buffer, unsigned long capacity, unsigned long* needed, unsigned long* count) {
  return trvagent::CopyFieldNames(kFieldNames, buffer, capacity, needed, count);
}

void SetCancel(AGENT_CANCELLED_FN cancelled, void* context) {
  std::lock_guard<std::mutex> lock(trvagent::g_agent.mu);
  trvagent::g_agent.cancelled = cancelled;
  trvagent::g_agent.cancel_context = cancelled ? context : nullptr;
}

// Reading a document shares nothing between calls but what the agent's
// locks guard (roots, the indexer's question) and the log, which takes
// writers from any thread; extractor programs start with their own pipes.
int ConcurrentReads() { return 1; }

int GetDebug() { return trvagent::g_agent.debug; }
void SetDebug(int on) { trvagent::g_agent.debug = on; }

int DeInit() {
  // Whatever a caller left open is released now: the library goes next.
  CloseAll();
  EndAllEnumerations();
  trvagent::ForgetRoots();
  std::lock_guard<std::mutex> lock(trvagent::g_agent.mu);
  trvagent::g_agent.log = nullptr;
  trvagent::g_agent.cancelled = nullptr;
  trvagent::g_agent.cancel_context = nullptr;
  return 0;
}

static_assert(AGENT_SLOT_SET_CANCEL == 0 && AGENT_SLOT_CONCURRENT_READS == 1);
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
    {reinterpret_cast<void*>(SetCancel), reinterpret_cast<void*>(ConcurrentReads), nullptr, nullptr, nullptr},
    GetFieldNames,
    GetDebug,
    SetDebug,
    DeInit,
};

}  // namespace
}  // namespace trvfiles

TRVFILES_EXPORT int initAgent(const char* key, AGENT_LOG_FN log, const char* /*language*/,
                              AGENT_VECTORS** vectors, const char** name) {
  if (!key || !vectors || !name) return 1;
  trvagent::g_agent.key = key;
  trvagent::g_agent.log = log;
  trvagent::g_agent.debug = 0;
  *vectors = &trvfiles::g_vectors;
  *name = trvfiles::kDisplayName;
  return 0;
}
