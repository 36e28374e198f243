// What an agent keeps between calls: its key, the log it writes to, its
// debug switch and the indexer's question whether to stop.
#ifndef TREVALO_AGENTS_SUPPORT_AGENT_STATE_H_
#define TREVALO_AGENTS_SUPPORT_AGENT_STATE_H_

#include <atomic>
#include <mutex>
#include <string>

#include "trvcmn/agent.h"

namespace trvagent {

struct AgentState {
  const char* unit;  // names the agent in its log entries
  std::mutex mu;     // guards cancelled and cancel_context
  std::string key;
  AGENT_LOG_FN log = nullptr;
  std::atomic<int> debug{0};
  // The indexer's question whether to stop reading (slot 15).
  AGENT_CANCELLED_FN cancelled = nullptr;
  void* cancel_context = nullptr;
};
// Defined by each agent, with its unit.
extern AgentState g_agent;

// A log entry after the convention: prefix, message, line end.
void Log(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_AGENT_STATE_H_
