// Global memory blocks, with a list of the live ones so that a stale or
// forged handle is refused instead of followed.
#include "platform/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace platform {

struct GlobalBlock {
  size_t size = 0;
  uint32_t locks = 0;
  unsigned char* bytes = nullptr;
};

namespace {

std::mutex g_mu;
std::unordered_set<HGLOBAL>& Live() {
  static auto* live = new std::unordered_set<HGLOBAL>;
  return *live;
}

// REQUIRES: g_mu held.
bool IsLive(HGLOBAL block) {
  if (block != nullptr && Live().count(block) != 0) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t size) {
  auto* block = new (std::nothrow) GlobalBlock;
  // One byte at least, so that a block of size 0 still has an address.
  void* bytes = block == nullptr ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (bytes == nullptr) {
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) != 0) std::memset(bytes, 0, size);
  block->size = size;
  block->bytes = static_cast<unsigned char*>(bytes);
  std::lock_guard lock(g_mu);
  Live().insert(block);
  return block;
}

void* GlobalLock(HGLOBAL block) {
  std::lock_guard lock(g_mu);
  if (!IsLive(block)) return nullptr;
  ++block->locks;
  return block->bytes;
}

bool GlobalUnlock(HGLOBAL block) {
  std::lock_guard lock(g_mu);
  if (!IsLive(block)) return false;
  if (block->locks > 0) --block->locks;
  if (block->locks > 0) return true;
  SetLastError(ERROR_SUCCESS);
  return false;
}

size_t GlobalSize(HGLOBAL block) {
  std::lock_guard lock(g_mu);
  return IsLive(block) ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  {
    std::lock_guard lock(g_mu);
    if (!IsLive(block)) return block;
    Live().erase(block);
  }
  std::free(block->bytes);
  delete block;
  return nullptr;
}

}  // namespace platform
