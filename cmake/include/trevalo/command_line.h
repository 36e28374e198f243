// The command line of the small programs, answered alike by all of them.
// Kept out of the generated version header: code there would carry the
// build folder's path into the programs of a checked build.
#ifndef TREVALO_COMMAND_LINE_H_
#define TREVALO_COMMAND_LINE_H_

#include <cstdio>
#include <cstring>
#include <optional>

#include "trevalo/version.h"

// The command line of a small program: `operands` arguments, or --help (or
// -h) or --version alone. Those two are answered on standard output, any
// other count with the usage on standard error; the exit code comes back
// then (0, or usage_exit), nothing when the program has its operands.
inline std::optional<int> CheckCommandLine(int argc, char** argv, const char* program,
                                           const char* usage, int operands, int usage_exit) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    PrintVersion(program);
    return 0;
  }
  if (argc != operands + 1) {
    std::fputs(usage, stderr);
    return usage_exit;
  }
  return std::nullopt;
}

#endif  // TREVALO_COMMAND_LINE_H_
