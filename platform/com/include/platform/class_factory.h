// Class factories and in-process servers found by class identifier.
//
// A server is registered under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32,
// whose default value (REG_SZ) names its library: a path, or a bare name
// looked up as platform/module's LoadLibrary does. The library exports
//   extern "C" HRESULT DllGetClassObject(const CLSID&, const IID&, void**);
//   extern "C" HRESULT DllCanUnloadNow();
// A loaded server stays loaded until CoFreeUnusedLibraries finds that
// DllCanUnloadNow answers S_OK.
#ifndef TREVALO_PLATFORM_CLASS_FACTORY_H_
#define TREVALO_PLATFORM_CLASS_FACTORY_H_

#include "platform/com.h"

namespace platform {

using REFCLSID = const CLSID&;

// {00000001-0000-0000-C000-000000000046}
class IClassFactory : public IUnknown {
 public:
  static constexpr IID kIid = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // outer: the aggregating object, or null.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(bool lock) = 0;
};

inline constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;

// Results beyond hresult.h: CO_E_ERRORINDLL when the library lacks
// DllGetClassObject; HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when it does not
// load; REGDB_E_CLASSNOTREG when the class is not registered;
// CO_E_NOTINITIALIZED on a thread without CoInitializeEx.
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9);

using DllGetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using DllCanUnloadNowFn = HRESULT (*)();

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void* reserved, REFIID iid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** object);
// Unloads the servers whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

}  // namespace platform

#endif  // TREVALO_PLATFORM_CLASS_FACTORY_H_
