// Loading in-process servers by class identifier through the registry.
#include "platform/class_factory.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/error_codes.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace platform {
namespace {

// One loaded in-process server library. can_unload_now stays null when the library does not export
// DllCanUnloadNow.
struct Server {
  HMODULE module = nullptr;
  DllGetClassObjectFn get_class_object = nullptr;
  DllCanUnloadNowFn can_unload_now = nullptr;
};

// Guards Servers() and the loading of libraries, so two threads never load the same library twice.
std::mutex g_mu;
// Loaded servers by library name as registered.
std::map<std::string, Server>& Servers() {
  // Allocated once and never destroyed, so the map stays usable while static objects are torn
  // down.
  static auto* servers = new std::map<std::string, Server>;
  return *servers;
}

// The registered library of clsid, or REGDB_E_CLASSNOTREG.
HRESULT RegisteredLibrary(REFCLSID clsid, std::string* library) {
  // For example CLSID\{...}\InprocServer32, with the GUID in its braced text form.
  std::string path = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKey(HKEY_CLASSES_ROOT, path, KEY_READ, &key) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  uint32_t size = 0;
  // This query passes no buffer, so it only reports the size of the default value; the second
  // query fills it.
  uint32_t rc = RegQueryValue(key, "", nullptr, nullptr, &size);
  std::string data(size, '\0');
  if (rc == ERROR_SUCCESS && size > 0)
    rc = RegQueryValue(key, "", nullptr, reinterpret_cast<uint8_t*>(data.data()), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  // Cuts at the first zero if there is one, so a value stored with its terminator, such as
  // "lib.so\0" of size 7, becomes "lib.so".
  data.resize(data.find('\0') == std::string::npos ? size : data.find('\0'));  // with or without its zero
  if (data.empty()) return REGDB_E_CLASSNOTREG;
  *library = data;
  return S_OK;
}

}  // namespace

// Finds the class's library in the registry, loads it under the lock at most once, and asks its
// DllGetClassObject for the factory.
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void* reserved, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (reserved != nullptr) return E_INVALIDARG;
  if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;  // only in-process servers exist here
  std::string library;
  HRESULT hr = RegisteredLibrary(clsid, &library);
  if (FAILED(hr)) return hr;
  DllGetClassObjectFn get_class_object = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // operator[] inserts an empty Server for a new name; every failure path below erases it, so no
    // half-filled entry stays behind.
    Server& server = Servers()[library];
    if (server.module == nullptr) {
      HMODULE module = LoadLibrary(library);
      if (module == nullptr) {
        Servers().erase(library);
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
      }
      auto get = GetProc<DllGetClassObjectFn>(module, "DllGetClassObject");
      if (get == nullptr) {
        FreeLibrary(module);
        Servers().erase(library);
        return CO_E_ERRORINDLL;
      }
      server = {module, get, GetProc<DllCanUnloadNowFn>(module, "DllCanUnloadNow")};
    }
    // The pointer is copied so the server's code runs outside g_mu.
    get_class_object = server.get_class_object;
  }
  return get_class_object(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  // CoCreateInstance always asks for IClassFactory and then has that factory build the object for
  // iid.
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::kIid, factory.ReceiveVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() {
  std::lock_guard<std::mutex> lock(g_mu);
  // Erase returns the next iterator, which keeps the loop valid while rows are removed.
  for (auto it = Servers().begin(); it != Servers().end();) {
    // A server without DllCanUnloadNow cannot say it is unused: it stays.
    if (it->second.can_unload_now != nullptr && it->second.can_unload_now() == S_OK) {
      FreeLibrary(it->second.module);
      it = Servers().erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace platform
