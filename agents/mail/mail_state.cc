// The mail agent's state and its log entries.
#include "mail_state.h"

#include <cstdarg>
#include <cstdio>

#include "trvcmn/log_stamp.h"

namespace trvmail {
namespace {
constexpr char kUnit[] = "TRVMAIL";
}  // namespace

MailState g_mail;

void Log(int line, const char* format, ...) {
  AGENT_LOG_FN log = g_mail.log;
  if (!log) return;
  char message[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  log("%s", trvcmn::LogEntryPrefix(kUnit, line).c_str());
  log("%s", message);
  log("\n");
}

}  // namespace trvmail
