// Per-thread COM initialisation. Nothing here needs an apartment beyond the
// count: objects are called on the thread that holds them.
#include "platform/com.h"

namespace platform {
namespace {

struct ThreadCom {
  uint32_t count = 0;
  uint32_t model = 0;
};
thread_local ThreadCom t_com;

constexpr uint32_t kModelMask = COINIT_APARTMENTTHREADED;

}  // namespace

HRESULT CoInitializeEx(void* reserved, uint32_t flags) {
  if (reserved != nullptr) return E_INVALIDARG;
  uint32_t model = flags & kModelMask;
  if (t_com.count == 0) {
    t_com.model = model;
    t_com.count = 1;
    return S_OK;
  }
  if (t_com.model != model) return RPC_E_CHANGED_MODE;
  ++t_com.count;
  return S_FALSE;
}

void CoUninitialize() {
  if (t_com.count > 0) --t_com.count;
}

bool CoIsInitialized() { return t_com.count > 0; }

}  // namespace platform
