// An in-process server for the class-factory tests: one class whose objects
// answer ITestValue.
#include <atomic>
#include <string>

#include "platform/error_codes.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "test_server.h"

namespace {

using namespace platform;
using comtest::ITestValue;

// Registration and unregistration both use this key, so they touch the same one under
// HKEY_CLASSES_ROOT.
std::string ClassKey() { return "CLSID\\" + GuidToString(comtest::kTestClsid); }

// Live objects and outstanding server locks. DllCanUnloadNow reports S_OK only when both are zero.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

class TestObject final : public ComObject<ITestValue> {
 public:
  TestObject() { ++g_objects; }
  ~TestObject() override { --g_objects; }
  int Value() override { return 42; }
};

class Factory final : public ComObject<IClassFactory> {
 public:
  // *object is cleared first, so every failure leaves null. After QueryInterface the creation
  // reference is released: on success the caller holds the only reference, and on an unsupported
  // iid the object is destroyed.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* created = new TestObject;
    HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
  }
  HRESULT LockServer(bool lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Only the test class is served. Each call makes a new factory, released the same way as in
  // CreateInstance.
  if (!(clsid == comtest::kTestClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory;
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

// Registers the class with this library's own path, found without an entry
// point run at load time.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  // The path comes from the module that contains this function's own address.
  std::string path = GetModuleFileName(ModuleOfAddress(reinterpret_cast<const void*>(&DllRegisterServer)));
  HKEY key = nullptr;
  if (path.empty() || RegCreateKey(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32", KEY_ALL_ACCESS, &key,
                                   nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  // The length includes the terminating zero of the string.
  uint32_t rc = RegSetValue(key, "", REG_SZ, reinterpret_cast<const uint8_t*>(path.c_str()),
                            static_cast<uint32_t>(path.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  // The whole class key is deleted, including its InprocServer32 subkey.
  return RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey()) == ERROR_SUCCESS ? S_OK : E_FAIL;
}
