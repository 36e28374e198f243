// An agent's entry point and operation table. An agent is made of the
// parts below; every other slot is the same for all agents and served here.
#ifndef TREVALO_AGENTS_SUPPORT_AGENT_ENTRY_H_
#define TREVALO_AGENTS_SUPPORT_AGENT_ENTRY_H_

#include <span>

#include "trvcmn/agent.h"

namespace trvagent {

struct AgentParts {
  const char* display_name;                  // initAgent's *name
  std::span<const char* const> field_names;  // slot 20
  AGENT_ENUM_BEGIN_FN enum_begin;            // slot 1, by BeginListing
  AGENT_OPEN_FN open;                        // slot 4, by AddOpenObject
  AGENT_GET_DOCUMENT_FN get_document;        // slot 11
  AGENT_FREE_DOCUMENT_FN free_document;      // slot 12
  // Whether the indexer may read documents on several threads at once
  // (slot 16).
  bool concurrent_reads;
};

// initAgent for the agent of parts: 0 with *vectors and *name set, or 1
// when an argument is missing.
int InitAgent(const AgentParts& parts, const char* key, AGENT_LOG_FN log, AGENT_VECTORS** vectors,
              const char** name);

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_AGENT_ENTRY_H_
