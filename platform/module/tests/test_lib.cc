// A plug-in the loader tests load by name and by path.
#include "platform/module.h"

extern "C" __attribute__((visibility("default"))) int TestLibAnswer() { return 42; }

// The library's own handle, found as a library finds it without an entry
// point run at load time.
extern "C" __attribute__((visibility("default"))) platform::HMODULE TestLibOwnModule() {
  return platform::ModuleOfAddress(reinterpret_cast<const void*>(&TestLibAnswer));
}
