// Libraries loaded by name, and entry points looked up by name.
//
// A name that holds a "/" is a path and is used as it stands. A bare name
// gets ".so" when it has no extension ("trvcmn" -> "trvcmn.so"; "foo.so.2"
// stays) and is searched, in this order, in the directory of the host
// program (/proc/self/exe), in the directory of the deliverables (the one
// this library was loaded from), and along the dynamic loader's own path
// (LD_LIBRARY_PATH, ld.so.cache).
//
// Loading a library that is loaded already returns the same handle with one
// more reference; each LoadLibrary is balanced by one FreeLibrary.
//
// Failures return null/false, set the calling thread's last error and keep
// the loader's own text for messages (ModuleErrorText):
//   ERROR_MOD_NOT_FOUND (126)   the library was not found or would not load
//   ERROR_PROC_NOT_FOUND (127)  the library has no such entry point
//   ERROR_INVALID_HANDLE (6)    a handle that is not a loaded library
#ifndef TREVALO_PLATFORM_MODULE_H_
#define TREVALO_PLATFORM_MODULE_H_

#include <string>
#include <string_view>

namespace platform {

// A loaded library. Opaque; valid until its last FreeLibrary.
struct Module;
using HMODULE = Module*;

HMODULE LoadLibrary(std::string_view name);

// The address of an exported symbol, or null (ERROR_PROC_NOT_FOUND).
void* GetProcAddress(HMODULE module, const char* name);

// The same, typed: auto init = GetProc<InitFn>(module, "initAgent");
template <typename Fn>
Fn GetProc(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

// Drops one reference; the library is unloaded with the last one.
bool FreeLibrary(HMODULE module);

// The library that holds address (code or data of it), without a reference
// more, as a library finds its own handle: ModuleOfAddress(&SomeFunction).
// A library loaded otherwise than through LoadLibrary (linked in) is listed
// from then on and stays loaded. Null with ERROR_MOD_NOT_FOUND when no
// loaded library holds address (the host program is no library: its path
// is GetModuleFileName(nullptr)).
HMODULE ModuleOfAddress(const void* address);

// The full path of a loaded library, or of the host program when module is
// null. Empty on failure (last error set).
std::string GetModuleFileName(HMODULE module);

// The loader's text for the calling thread's most recent failure of the
// functions above (empty when there was none), for log lines and messages.
std::string ModuleErrorText();

}  // namespace platform

#endif  // TREVALO_PLATFORM_MODULE_H_
