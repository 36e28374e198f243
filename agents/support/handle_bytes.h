// An object handle holds what its agent put in it, as bytes; these are the
// two ways across.
#ifndef TREVALO_AGENTS_SUPPORT_HANDLE_BYTES_H_
#define TREVALO_AGENTS_SUPPORT_HANDLE_BYTES_H_

#include <string_view>

#include "trvcmn/object.h"

namespace trvagent {

// A new handle of bytes; null when memory is short.
OBJECT_HANDLE* NewHandle(std::string_view bytes);
std::string_view HandleBytes(const OBJECT_HANDLE* handle);

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_HANDLE_BYTES_H_
