// Handles of bytes.
#include "handle_bytes.h"

#include <cstring>

namespace trvagent {

// The size is narrowed to uint32_t for the allocation; the bytes are copied only when a handle was
// allocated.
OBJECT_HANDLE* NewHandle(std::string_view bytes) {
  OBJECT_HANDLE* handle = AllocObjectHandle(static_cast<uint32_t>(bytes.size()));
  if (handle) std::memcpy(handle->data, bytes.data(), bytes.size());
  return handle;
}

// The view points into the handle's own data and is valid only while the handle lives.
std::string_view HandleBytes(const OBJECT_HANDLE* handle) {
  return std::string_view(reinterpret_cast<const char*>(handle->data), handle->length);
}

}  // namespace trvagent
