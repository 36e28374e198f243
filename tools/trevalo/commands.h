// The work of trevalo's commands. Search and agents go through the client
// library's exported functions only; add writes the configuration through
// trvcmn; index runs the indexer program.
#ifndef TREVALO_TOOLS_TREVALO_COMMANDS_H_
#define TREVALO_TOOLS_TREVALO_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "search_session.h"

namespace trevalo {

// An agent that "add" registers: its library, its type, the name of its key
// below "Agents" (and its "Name"), and what the messages call it.
struct AgentKind {
  const char* library;
  unsigned long type;
  const char* key;
  const char* called;
};
inline constexpr AgentKind kFileAgent{"trvfiles", 0, "Files", "the file agent"};
inline constexpr AgentKind kMailAgent{"trvmail", 1, "Mail", "the mail agent"};

// Each command prints its results to out and returns the process's exit
// code; failures are printed to err as "trevalo: <what failed>: <why>".
// add: folders for the file agent; folders or mbox files for the mail agent.
int RunAdd(const std::vector<std::string>& paths, bool mail, FILE* out, FILE* err);
int RunIndex(const std::vector<std::string>& arguments, FILE* err);
// search: hit words highlighted in the hits' texts as color says.
int RunSearch(const SearchOptions& options, bool raw, Color color, ServerUse server, FILE* out, FILE* err);
// open: a hit of the last search (its number as shown) or an object string,
// in the viewer, opened in this process so that a viewer on the terminal has
// it; returns once the viewer has ended.
int RunOpen(const std::string& target, FILE* err);
int RunAgents(bool raw, ServerUse server, FILE* out, FILE* err);
// indexer: the indexer's window brought to the front, or the indexer started.
int RunIndexer();

// debug: shows the debug-logging dialog. The switches it sets live in this
// process's client library, which stays initialised while this lives: the
// command that follows runs here (ServerUse::kHere) and its lines reach the
// log.
class DebugSession {
 public:
  DebugSession();
  ~DebugSession();
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;
};

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_COMMANDS_H_
