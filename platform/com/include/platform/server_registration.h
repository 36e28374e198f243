// Registering an in-process server through its own exports, as a setup
// program does:
//   extern "C" HRESULT DllRegisterServer();
//   extern "C" HRESULT DllUnregisterServer();
#ifndef TREVALO_PLATFORM_SERVER_REGISTRATION_H_
#define TREVALO_PLATFORM_SERVER_REGISTRATION_H_

#include <string_view>

#include "platform/hresult.h"

namespace platform {

// Loads library (a path, or a name as LoadLibrary finds it), calls its
// DllRegisterServer or DllUnregisterServer and frees it again. Returns the
// export's result, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the library
// does not load, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when it lacks the
// export (ModuleErrorText says why).
HRESULT RegisterServerLibrary(std::string_view library);
HRESULT UnregisterServerLibrary(std::string_view library);

}  // namespace platform

#endif  // TREVALO_PLATFORM_SERVER_REGISTRATION_H_
