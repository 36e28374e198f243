// Opening one message as an object (slot 4): its raw bytes, as they stand
// in its Maildir file or in its mbox after the "From " line, so that a
// viewer shows the mail; and its attributes for the front end. The other
// reading slots are the agents' shared ones.
#ifndef TREVALO_AGENTS_MAIL_MAIL_READING_H_
#define TREVALO_AGENTS_MAIL_MAIL_READING_H_

#include "trvcmn/agent.h"

namespace trvmail {

int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle);

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MAIL_READING_H_
