// What the dispatcher does to its host process: start it anew, end it, or
// end another dispatcher's host.
#ifndef TREVALO_DISPATCHER_HOST_PROCESS_H_
#define TREVALO_DISPATCHER_HOST_PROCESS_H_

#include <string_view>

namespace ptvdll {

// Starts the host program again with this process's own arguments, in a
// session of its own with no terminal input, never through a shell. False
// when it could not be started.
bool StartHostAgain();

// Ends the process that owns the user's first top-level window with that
// caption, when it is another process (asked to end: SIGTERM).
void EndWindowOwner(std::string_view caption);

// Ends this process with exit code 0.
[[noreturn]] void EndHost();

}  // namespace ptvdll

#endif  // TREVALO_DISPATCHER_HOST_PROCESS_H_
