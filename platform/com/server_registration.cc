// Calling a server's registration exports.
#include "platform/server_registration.h"

#include "platform/error_codes.h"
#include "platform/module.h"

namespace platform {
namespace {

using RegistrationFn = HRESULT (*)();

// Loads the library, calls the named export with no arguments and frees the library again on every
// path where the load succeeded.
HRESULT CallExport(std::string_view library, const char* name) {
  HMODULE module = LoadLibrary(library);
  if (module == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  auto call = GetProc<RegistrationFn>(module, name);
  // A library without the export yields ERROR_PROC_NOT_FOUND as a result; what the export returns,
  // failures included, is passed back unchanged.
  HRESULT hr = call != nullptr ? call() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  FreeLibrary(module);
  return hr;
}

}  // namespace

HRESULT RegisterServerLibrary(std::string_view library) { return CallExport(library, "DllRegisterServer"); }

HRESULT UnregisterServerLibrary(std::string_view library) { return CallExport(library, "DllUnregisterServer"); }

}  // namespace platform
