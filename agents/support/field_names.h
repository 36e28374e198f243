// The field-name slot: an agent's names copied out as a table of pointers
// followed by the texts they point to.
#ifndef TREVALO_AGENTS_SUPPORT_FIELD_NAMES_H_
#define TREVALO_AGENTS_SUPPORT_FIELD_NAMES_H_

#include <span>

namespace trvagent {

// 0, or ERROR_INSUFFICIENT_BUFFER with *needed set when buffer holds less.
int CopyFieldNames(std::span<const char* const> names, char** buffer, unsigned long capacity,
                   unsigned long* needed, unsigned long* count);

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_FIELD_NAMES_H_
