// The exports of a page server and its class factory.
#include <atomic>
#include <new>

#include "page_extension.h"
#include "page_server.h"
#include "platform/class_factory.h"
#include "platform/module.h"
#include "registration.h"

namespace attrpages {
namespace {

using namespace platform;

class PageExtensionFactory final : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    // Null out-pointers are refused before anything is written through them.
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Aggregation is never supported.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* extension = new (std::nothrow) PageExtension;
    if (extension == nullptr) return E_OUTOFMEMORY;
    // QueryInterface takes the caller's reference before the Release, so the object outlives this
    // call only if the interface was found. On failure *object stays null.
    HRESULT hr = extension->QueryInterface(iid, object);
    extension->Release();
    return hr;
  }
  HRESULT LockServer(bool lock) override {
    // LockServer adjusts the count that DllCanUnloadNow checks alongside the live-object count.
    ChangeLockCount(lock ? 1 : -1);
    return S_OK;
  }
};

}  // namespace
}  // namespace attrpages

#define ATTRPAGES_EXPORT extern "C" __attribute__((visibility("default")))

using platform::HRESULT;

ATTRPAGES_EXPORT HRESULT DllGetClassObject(const platform::CLSID& clsid, const platform::IID& iid, void** object) {
  if (object == nullptr) return platform::E_POINTER;
  *object = nullptr;
  // Each library serves only its own class; any other class identifier gets
  // CLASS_E_CLASSNOTAVAILABLE.
  if (!(clsid == attrpages::kPageServer.clsid)) return platform::CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) attrpages::PageExtensionFactory;
  if (factory == nullptr) return platform::E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

ATTRPAGES_EXPORT HRESULT DllCanUnloadNow() {
  // Unloading is allowed only when no objects are alive and no lock is held.
  bool idle = std::atomic_ref<platform::UINT>(*attrpages::ObjectCount()).load() == 0 && attrpages::LockCount() == 0;
  return idle ? platform::S_OK : platform::S_FALSE;
}

ATTRPAGES_EXPORT HRESULT DllRegisterServer() {
  // The module is found from the address of this library's own constant, so the registered path is
  // this library's file and not the host's.
  platform::HMODULE self = platform::ModuleOfAddress(&attrpages::kPageServer);
  attrpages::WriteServerKeys(attrpages::kPageServer, platform::GetModuleFileName(self));
  return platform::S_OK;
}

ATTRPAGES_EXPORT HRESULT DllUnregisterServer() {
  attrpages::DeleteServerKeys(attrpages::kPageServer);
  return platform::S_OK;
}
