// trvmail: the mail agent (type 1, a "mail" source). Its roots are folders
// or mbox files (the "Path" of each root key); its documents are the
// messages of the Maildirs and mboxes below them (handles.h). This file
// holds its entry point and what makes its operation table its own.
#include "agent_entry.h"
#include "agent_state.h"
#include "mail_documents.h"
#include "mail_listing.h"
#include "mail_reading.h"

#define TRVMAIL_EXPORT extern "C" __attribute__((visibility("default")))

// The agent's state, named in its log entries as TRVMAIL.
trvagent::AgentState trvagent::g_agent{.unit = "TRVMAIL"};

namespace trvmail {
namespace {

constexpr const char* kFieldNames[] = {"location", "title", "subject", "author",
                                       "from",     "to",    "cc",      "extension"};

constexpr trvagent::AgentParts kParts = {
    .display_name = "Mail",
    .field_names = kFieldNames,
    .enum_begin = EnumBegin,
    .open = Open,
    .get_document = GetDocument,
    .free_document = FreeDocument,
    // Messages are read on one thread: the message reader (GMime) is not
    // known to be safe on several.
    .concurrent_reads = false,
};

}  // namespace
}  // namespace trvmail

TRVMAIL_EXPORT int initAgent(const char* key, AGENT_LOG_FN log, const char* /*language*/,
                             AGENT_VECTORS** vectors, const char** name) {
  return trvagent::InitAgent(trvmail::kParts, key, log, vectors, name);
}
