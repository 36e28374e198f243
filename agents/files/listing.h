// Listing the files below the roots (slot 1): every regular file, links to
// files followed. The other listing slots are the agents' shared ones.
#ifndef TREVALO_AGENTS_FILES_LISTING_H_
#define TREVALO_AGENTS_FILES_LISTING_H_

#include "trvcmn/agent.h"

namespace trvfiles {

int EnumBegin(const char* root, AGENT_COOKIE* enumeration);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_LISTING_H_
