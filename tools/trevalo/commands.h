// The work of trevalo's commands. Search and agents go through the client
// library's exported functions only; add writes the configuration through
// trvcmn; index runs the indexer program.
#ifndef TREVALO_TOOLS_TREVALO_COMMANDS_H_
#define TREVALO_TOOLS_TREVALO_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"

namespace trevalo {

// The file-system agent: its library and its type.
inline constexpr char kFileAgentLibrary[] = "trvfiles";
inline constexpr unsigned long kFileAgentType = 0;

// Each command prints its results to out and returns the process's exit
// code; failures are printed to err as "trevalo: <what failed>: <why>".
int RunAdd(const std::vector<std::string>& folders, FILE* out, FILE* err);
int RunIndex(const std::vector<std::string>& arguments, FILE* err);
int RunSearch(const SearchOptions& options, bool raw, FILE* out, FILE* err);
int RunAgents(bool raw, FILE* out, FILE* err);

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_COMMANDS_H_
