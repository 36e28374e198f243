// trevalo: the search front end. Parses the command line, runs one
// command, prints, and exits non-zero on failure.
#include <clocale>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "cli.h"
#include "commands.h"
#include "serve.h"
#include "trevalo/version.h"

// Parses the command line, chooses where searches run, and returns the chosen command's result as
// the exit code. A usage error prints the usage text and exits with 2, and a thrown std::exception
// prints its message and exits with 1. With --debug, a DebugSession stays alive until main returns
// and forces ServerUse::kHere, so the command runs in this process's client library; the debug
// command itself then does nothing more. Otherwise --server requires the service, and without it a
// running service is used when one is found.
int main(int argc, char** argv) try {
  // Only to learn the encoding of the arguments.
  std::setlocale(LC_CTYPE, "");
  trevalo::Invocation invocation;
  std::string error;
  if (!trevalo::ParseCommandLine(argc, argv, &invocation, &error)) {
    std::fprintf(stderr, "trevalo: %s\n\n%s", error.c_str(), trevalo::UsageText());
    return 2;
  }
  trevalo::ServerUse server = invocation.server ? trevalo::ServerUse::kRequired : trevalo::ServerUse::kIfRunning;
  std::optional<trevalo::DebugSession> debug;
  if (invocation.debug) {
    debug.emplace();
    server = trevalo::ServerUse::kHere;
  }
  switch (invocation.command) {
    case trevalo::Command::kHelp: std::fputs(trevalo::UsageText(), stdout); return 0;
    case trevalo::Command::kVersion: PrintVersion("trevalo"); return 0;
    case trevalo::Command::kAdd: return trevalo::RunAdd(invocation.paths, invocation.mail, stdout, stderr);
    case trevalo::Command::kIndex: return trevalo::RunIndex(invocation.passed, stderr);
    case trevalo::Command::kSearch:
      return trevalo::RunSearch(invocation.search, invocation.raw, invocation.color, server, stdout, stderr);
    case trevalo::Command::kAgents: return trevalo::RunAgents(invocation.raw, server, stdout, stderr);
    case trevalo::Command::kServe: return trevalo::RunServe(stdout, stderr);
    case trevalo::Command::kOpen: return trevalo::RunOpen(invocation.open, stderr);
    case trevalo::Command::kDebug: return 0;
    case trevalo::Command::kIndexer: return trevalo::RunIndexer();
  }
  return 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "trevalo: %s\n", e.what());
  return 1;
}
