// Listing the files below the roots (slots 1-3): name order, folders
// depth first, hidden entries left out, links to folders not followed.
#ifndef TREVALO_AGENTS_FILES_LISTING_H_
#define TREVALO_AGENTS_FILES_LISTING_H_

#include "trvcmn/agent.h"

namespace trvfiles {

int EnumBegin(const char* root, AGENT_COOKIE* enumeration);
int EnumNext(AGENT_COOKIE cookie, AGENT_DOC_ENTRY* entry);
int EnumEnd(AGENT_COOKIE cookie);
// Ends every listing a caller left open (the agent is de-initialised).
void EndAllEnumerations();

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_LISTING_H_
