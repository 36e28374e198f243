// What the mail agent keeps between calls: its key, the log it writes to,
// its debug switch and the indexer's question whether to stop.
#ifndef TREVALO_AGENTS_MAIL_MAIL_STATE_H_
#define TREVALO_AGENTS_MAIL_MAIL_STATE_H_

#include <atomic>
#include <mutex>
#include <string>

#include "trvcmn/agent.h"

namespace trvmail {

struct MailState {
  std::mutex mu;  // guards cancelled and cancel_context
  std::string key;
  AGENT_LOG_FN log = nullptr;
  std::atomic<int> debug{0};
  // The indexer's question whether to stop reading (slot 15).
  AGENT_CANCELLED_FN cancelled = nullptr;
  void* cancel_context = nullptr;
};
extern MailState g_mail;

// A log entry after the convention: prefix, message, line end.
void Log(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MAIL_STATE_H_
