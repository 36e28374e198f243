// Global memory: movable blocks handed between a data object and its
// caller (a medium's hGlobal), reached through a lock.
//
// A block is made by GlobalAlloc, its bytes reached between GlobalLock and
// GlobalUnlock, and freed once by GlobalFree (or ReleaseStgMedium). A
// handle that is not a live block is refused with ERROR_INVALID_HANDLE
// rather than followed, so a block freed twice fails instead of corrupting
// memory. The functions may be called from several threads at once.
#ifndef TREVALO_PLATFORM_GLOBAL_MEMORY_H_
#define TREVALO_PLATFORM_GLOBAL_MEMORY_H_

#include <cstddef>
#include <cstdint>

namespace platform {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

// clang-format off
inline constexpr uint32_t GMEM_FIXED    = 0x0000;
inline constexpr uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr uint32_t GHND          = GMEM_MOVEABLE | GMEM_ZEROINIT;
// clang-format on

// A block of size bytes (zeroed with GMEM_ZEROINIT), or null with
// ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
// The block's bytes, and one lock more; null with ERROR_INVALID_HANDLE.
void* GlobalLock(HGLOBAL block);
// One lock less (none less for a block not locked). True while the block
// stays locked; false when it is unlocked now (last error 0) or the handle
// is bad (ERROR_INVALID_HANDLE).
bool GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 with ERROR_INVALID_HANDLE for a bad handle.
size_t GlobalSize(HGLOBAL block);
// Null when freed; the handle itself, with ERROR_INVALID_HANDLE, when it
// is not a live block.
HGLOBAL GlobalFree(HGLOBAL block);

}  // namespace platform

#endif  // TREVALO_PLATFORM_GLOBAL_MEMORY_H_
