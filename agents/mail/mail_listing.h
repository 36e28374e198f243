// Listing the messages below the roots (slot 1): in name order, a folder's
// mailboxes before its subfolders. A folder holding cur/ and new/ is a
// Maildir: the files of those two are its messages, and its hidden
// subfolders that are Maildirs too (".Sent", ".Lists.Work") its subfolders.
// Any other file that begins with "From " is an mbox. Hidden entries, tmp/
// folders and links to folders are left out. The other listing slots are
// the agents' shared ones.
#ifndef TREVALO_AGENTS_MAIL_MAIL_LISTING_H_
#define TREVALO_AGENTS_MAIL_MAIL_LISTING_H_

#include "trvcmn/agent.h"

namespace trvmail {

int EnumBegin(const char* root, AGENT_COOKIE* enumeration);

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MAIL_LISTING_H_
