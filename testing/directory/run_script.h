// Runs a helper script of the test directories with an argument vector,
// never through a shell, and collects what it prints.
#ifndef TREVALO_TESTING_DIRECTORY_RUN_SCRIPT_H_
#define TREVALO_TESTING_DIRECTORY_RUN_SCRIPT_H_

#include <string>
#include <vector>

#include "platform/status.h"

namespace testdir {

struct ScriptOutput {
  int status = -1;   // exit status; -1 when it did not exit normally
  std::string text;  // standard output and standard error together
};

// Runs program with args; standard input is /dev/null.
platform::Result<ScriptOutput> RunScript(const std::string& program, const std::vector<std::string>& args);

}  // namespace testdir

#endif  // TREVALO_TESTING_DIRECTORY_RUN_SCRIPT_H_
