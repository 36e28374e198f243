// trvfiles: the file-system agent (type 0, the "docs" source). Its roots are
// folders (the "Path" of each root key); its documents are the files below
// them; a document's handle holds the file's path as raw bytes. This file
// holds its entry point and what makes its operation table its own.
#include "agent_entry.h"
#include "agent_state.h"
#include "documents.h"
#include "listing.h"
#include "reading.h"

#define TRVFILES_EXPORT extern "C" __attribute__((visibility("default")))

// The agent's state, named in its log entries as TRVFILES.
trvagent::AgentState trvagent::g_agent{.unit = "TRVFILES"};

namespace trvfiles {
namespace {

constexpr const char* kFieldNames[] = {"location", "title", "extension", "subject", "author"};

constexpr trvagent::AgentParts kParts = {
    .display_name = "Documents",
    .field_names = kFieldNames,
    .enum_begin = EnumBegin,
    .open = Open,
    .get_document = GetDocument,
    .free_document = FreeDocument,
    // Reading a document shares nothing between calls but what the agent's
    // locks guard (roots, the indexer's question) and the log, which takes
    // writers from any thread; extractor programs start with their own pipes.
    .concurrent_reads = true,
};

}  // namespace
}  // namespace trvfiles

TRVFILES_EXPORT int initAgent(const char* key, AGENT_LOG_FN log, const char* /*language*/,
                              AGENT_VECTORS** vectors, const char** name) {
  return trvagent::InitAgent(trvfiles::kParts, key, log, vectors, name);
}
