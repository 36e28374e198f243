// DSOBJECTNAMES: the record in which the directory administration tool
// hands its selection to a page extension, as the clipboard format
// "DsObjectNames" of a data object. Our own layout, all numbers
// little-endian, offsets counted from the record's first byte:
//   0   CLSID   clsidNamespace
//   16  uint32  cItems
//   20  DSOBJECT aObjects[cItems], 16 bytes each:
//         uint32 dwFlags, uint32 dwProviderFlags,
//         uint32 offsetName, uint32 offsetClass (0: no class)
//   then the names: zero-terminated UTF-16, each where its offset says.
#ifndef TREVALO_PLATFORM_DS_OBJECT_NAMES_H_
#define TREVALO_PLATFORM_DS_OBJECT_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/com.h"
#include "platform/global_memory.h"

namespace platform {

inline constexpr char CFSTR_DSOBJECTNAMES[] = "DsObjectNames";

struct DSOBJECT {
  uint32_t dwFlags;
  uint32_t dwProviderFlags;
  uint32_t offsetName;
  uint32_t offsetClass;
};

struct DSOBJECTNAMES {
  CLSID clsidNamespace;
  uint32_t cItems;
  DSOBJECT aObjects[1];
};
static_assert(sizeof(DSOBJECT) == 16 && offsetof(DSOBJECTNAMES, aObjects) == 20);

// One selected object: its path ("LDAP://…") and class name (may be empty).
struct DsObjectEntry {
  std::u16string name;
  std::u16string class_name;
  uint32_t flags = 0;
};

// The record for objects, in a new global-memory block; null with the last
// error set when it cannot be made (ERROR_INVALID_PARAMETER for no objects
// or a record past 4 GiB).
HGLOBAL BuildDsObjectNames(const CLSID& name_space, std::span<const DsObjectEntry> objects);

// The name of object index of a record of size bytes. False when the record
// does not hold it: index past cItems, or an offset or a name that runs out
// of the record (no terminating zero inside it).
bool DsObjectNameAt(const void* record, size_t size, uint32_t index, std::u16string* name);

}  // namespace platform

#endif  // TREVALO_PLATFORM_DS_OBJECT_NAMES_H_
