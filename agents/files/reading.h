// Opening one file as an object (slot 4): its bytes, and its attributes
// for the front end. The other reading slots are the agents' shared ones.
#ifndef TREVALO_AGENTS_FILES_READING_H_
#define TREVALO_AGENTS_FILES_READING_H_

#include "trvcmn/agent.h"

namespace trvfiles {

int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_READING_H_
