// Reading a person's answers from the terminal, one line at a time.
#ifndef TREVALO_PLATFORM_TERMINAL_INPUT_H_
#define TREVALO_PLATFORM_TERMINAL_INPUT_H_

#include <string>

namespace platform {

enum class LineRead { kLine, kEnd, kWoken };

// One line from fd without stdio buffering (the descriptor may be shared),
// without its line feed. kEnd at the end of input; kWoken, with nothing
// consumed past the last whole byte, as soon as wake_fd (when not -1)
// becomes readable. When serve_messages is set, messages sent to the
// calling thread's windows are handled while it waits, as a modal loop
// would.
LineRead ReadTerminalLine(int fd, std::string* line, int wake_fd = -1, bool serve_messages = false);

}  // namespace platform

#endif  // TREVALO_PLATFORM_TERMINAL_INPUT_H_
