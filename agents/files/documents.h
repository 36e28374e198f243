// What the index keeps of one file (slots 11 and 12).
#ifndef TREVALO_AGENTS_FILES_DOCUMENTS_H_
#define TREVALO_AGENTS_FILES_DOCUMENTS_H_

#include "trvcmn/agent.h"

namespace trvfiles {

int GetDocument(const OBJECT_HANDLE* handle, AGENT_DOCUMENT** document);
void FreeDocument(AGENT_DOCUMENT* document);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_DOCUMENTS_H_
