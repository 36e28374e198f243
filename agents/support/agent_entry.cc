// The slots every agent serves the same way, and its table.
#include "agent_entry.h"

#include <mutex>

#include "agent_state.h"
#include "field_names.h"
#include "listings.h"
#include "open_objects.h"
#include "roots.h"

namespace trvagent {
namespace {

// Set by InitAgent; the table points into the agent's own constants.
std::span<const char* const> g_field_names;
// The table handed out through *vectors; it has static storage, so the pointer stays valid after
// InitAgent returns.
AGENT_VECTORS g_vectors{};

int GetFieldNames(char** buffer, unsigned long capacity, unsigned long* needed, unsigned long* count) {
  return CopyFieldNames(g_field_names, buffer, capacity, needed, count);
}

// Taken under g_agent.mu; the context is cleared together with a null callback, so no old context
// is kept without its callback.
void SetCancel(AGENT_CANCELLED_FN cancelled, void* context) {
  std::lock_guard<std::mutex> lock(g_agent.mu);
  g_agent.cancelled = cancelled;
  g_agent.cancel_context = cancelled ? context : nullptr;
}

// Installed only for agents whose parts set concurrent_reads.
int ConcurrentReads() { return 1; }

// debug is atomic, so it is read and written without the mutex.
int GetDebug() { return g_agent.debug; }
void SetDebug(int on) { g_agent.debug = on; }

// Open objects, enumerations and roots are released first; the callbacks are then cleared under
// the mutex, so Log writes nothing after this.
int DeInit() {
  // Whatever a caller left open is released now: the library goes next.
  CloseAll();
  EndAllEnumerations();
  ForgetRoots();
  std::lock_guard<std::mutex> lock(g_agent.mu);
  g_agent.log = nullptr;
  g_agent.cancelled = nullptr;
  g_agent.cancel_context = nullptr;
  return 0;
}

}  // namespace

int InitAgent(const AgentParts& parts, const char* key, AGENT_LOG_FN log, AGENT_VECTORS** vectors,
              const char** name) {
  // A missing argument returns 1 before any state is touched; log itself may be null, and Log then
  // writes nothing.
  if (!key || !vectors || !name) return 1;
  g_agent.key = key;
  g_agent.log = log;
  g_agent.debug = 0;
  g_field_names = parts.field_names;
  // The order follows AGENT_VECTORS: nullptr and {} fill the slots not served here, and reserved
  // starts all zero.
  g_vectors = AGENT_VECTORS{
      parts.enum_begin,
      EnumNext,
      EnumEnd,
      {parts.open, Read, ReadAttributes, Seek, Tell, GetInfo, Close},
      parts.get_document,
      parts.free_document,
      nullptr,
      GetRootLocation,
      {},
      GetFieldNames,
      GetDebug,
      SetDebug,
      DeInit,
  };
  // The reserved slots hold functions as void*, so each one is cast there and must be cast back to
  // its own type by the caller.
  g_vectors.reserved[AGENT_SLOT_SET_CANCEL] = reinterpret_cast<void*>(SetCancel);
  if (parts.concurrent_reads) g_vectors.reserved[AGENT_SLOT_CONCURRENT_READS] = reinterpret_cast<void*>(ConcurrentReads);
  *vectors = &g_vectors;
  *name = parts.display_name;
  return 0;
}

}  // namespace trvagent
