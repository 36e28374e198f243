// What the index keeps of one message (slots 11 and 12), and reading a
// message's bytes whole, as both the index and the attributes need it.
#ifndef TREVALO_AGENTS_MAIL_MAIL_DOCUMENTS_H_
#define TREVALO_AGENTS_MAIL_MAIL_DOCUMENTS_H_

#include <cstdint>
#include <string>

#include "extract.h"
#include "message_source.h"
#include "trvcmn/agent.h"

namespace trvmail {

// A message larger than this is not read: past any real mail, and it bounds
// what one message can cost.
inline constexpr uint64_t kMaxMessageBytes = uint64_t{64} << 20;

// Opens the message of a handle that lies below the roots; 0 or the code of
// the refusal or failure (logged where it is worth telling).
int OpenHandle(const OBJECT_HANDLE* handle, MessageFile* out);
// The message's bytes; 0, AGENT_ERROR_TOO_LARGE, a read error or the code of
// the exhausted budget.
int ReadWhole(const MessageFile& file, std::string* out, trvfiles::Budget& budget);

int GetDocument(const OBJECT_HANDLE* handle, AGENT_DOCUMENT** document);
void FreeDocument(AGENT_DOCUMENT* document);

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MAIL_DOCUMENTS_H_
