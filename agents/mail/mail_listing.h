// Listing the messages below the roots (slots 1-3): in name order, a
// folder's mailboxes before its subfolders. A folder holding cur/ and new/
// is a Maildir: the files of those two are its messages, and its hidden
// subfolders that are Maildirs too (".Sent", ".Lists.Work") its subfolders.
// Any other file that begins with "From " is an mbox. Hidden entries,
// tmp/ folders and links to folders are left out.
#ifndef TREVALO_AGENTS_MAIL_MAIL_LISTING_H_
#define TREVALO_AGENTS_MAIL_MAIL_LISTING_H_

#include "trvcmn/agent.h"

namespace trvmail {

int EnumBegin(const char* root, AGENT_COOKIE* enumeration);
int EnumNext(AGENT_COOKIE cookie, AGENT_DOC_ENTRY* entry);
int EnumEnd(AGENT_COOKIE cookie);
// Ends every listing a caller left open (the agent is de-initialised).
void EndAllEnumerations();

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MAIL_LISTING_H_
