// Reading one message as an object (slots 4-10): its raw bytes, as they
// stand in its Maildir file or in its mbox after the "From " line, so that a
// viewer shows the mail; and its attributes for the front end.
#ifndef TREVALO_AGENTS_MAIL_MAIL_READING_H_
#define TREVALO_AGENTS_MAIL_MAIL_READING_H_

#include "trvcmn/agent.h"

namespace trvmail {

int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle);
int Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size, unsigned long* got);
int ReadAttributes(AGENT_COOKIE cookie, long* out, unsigned char* buffer, unsigned long size,
                   unsigned long* needed, unsigned long* count);
int Seek(AGENT_COOKIE cookie, unsigned long origin, long offset);
int Tell(AGENT_COOKIE cookie, unsigned long* position);
int GetInfo(AGENT_COOKIE cookie, unsigned long id, void* info);
int Close(AGENT_COOKIE cookie);
// Closes every object a caller left open (the agent is de-initialised).
void CloseAll();

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MAIL_READING_H_
