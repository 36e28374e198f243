// Any bytes as an object string coming back from outside (a C string). A
// string that decodes must encode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "trvcmn/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  unsigned long type = 0;
  OBJECT_HANDLE* handle = nullptr;
  if (!ObjectStringToObject(text.c_str(), &type, &handle)) {
    if (handle != nullptr) std::abort();
    return 0;
  }
  std::string again;
  ObjectToObjectString(type, handle, again);
  FreeObjectHandle(handle);
  if (again != text.c_str()) std::abort();
  return 0;
}
