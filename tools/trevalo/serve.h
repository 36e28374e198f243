// trevalo serve: the process that serves local searches. It keeps the
// client bridge loaded, loads the dispatcher (ptvdll) whose notification
// icon counts the connections, and answers other processes of the user
// over the search service's socket until SIGTERM, SIGINT or SIGHUP, or
// until the dispatcher ends the process.
#ifndef TREVALO_TOOLS_TREVALO_SERVE_H_
#define TREVALO_TOOLS_TREVALO_SERVE_H_

#include <cstdio>

namespace trevalo {

// Returns the process's exit code: 0 after a stop request.
int RunServe(FILE* out, FILE* err);

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_SERVE_H_
