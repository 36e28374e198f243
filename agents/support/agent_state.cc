// An agent's log entries.
#include "agent_state.h"

#include <cstdarg>
#include <cstdio>

#include "trvcmn/log_stamp.h"

namespace trvagent {

// Nothing is written when there is no log callback. The message is formatted into 2048 bytes, and
// vsnprintf cuts longer ones short. It is then passed as a "%s" argument, so a '%' in the text is
// not read as a format again.
void Log(int line, const char* format, ...) {
  AGENT_LOG_FN log = g_agent.log;
  if (!log) return;
  char message[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  log("%s", trvcmn::LogEntryPrefix(g_agent.unit, line).c_str());
  log("%s", message);
  log("\n");
}

}  // namespace trvagent
