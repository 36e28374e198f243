// The field-name slot's layout.
#include "field_names.h"

#include <cstring>

#include "platform/error_codes.h"

namespace trvagent {

// Worked example: for {"a", "bc"} with 8-byte pointers, bytes is 16 + 2 + 3 = 21. *needed is set
// before the size check, so a call with a null buffer returns ERROR_INSUFFICIENT_BUFFER and gives
// the size to allocate. Each pointer written into buffer points into the same buffer, just after
// the table.
int CopyFieldNames(std::span<const char* const> names, char** buffer, unsigned long capacity,
                   unsigned long* needed, unsigned long* count) {
  const unsigned long n_names = names.size();
  unsigned long bytes = n_names * sizeof(char*);
  for (const char* name : names) bytes += std::strlen(name) + 1;
  if (needed) *needed = bytes;
  if (!buffer || capacity < bytes) return static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER);
  char* text = reinterpret_cast<char*>(buffer + n_names);
  for (unsigned long i = 0; i < n_names; ++i) {
    buffer[i] = text;
    const size_t n = std::strlen(names[i]) + 1;
    std::memcpy(text, names[i], n);
    text += n;
  }
  if (count) *count = n_names;
  return 0;
}

}  // namespace trvagent
