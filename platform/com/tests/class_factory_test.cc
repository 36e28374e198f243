// Creating objects of an in-process server registered by class identifier.
#include "platform/class_factory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/error_codes.h"
#include "platform/server_registration.h"
#include "platform/registry.h"
#include "test_server.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;
using comtest::ITestValue;

// These identifiers differ only in their last byte; kUnregistered gets no registry key at all, so
// looking it up must fail.
constexpr CLSID kRegistered = comtest::kTestClsid;
constexpr CLSID kMissingLibrary = {0x5E1F0000, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
constexpr CLSID kNoEntryPoint = {0x5E1F0000, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
constexpr CLSID kUnregistered = {0x5E1F0000, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 4}};

// Writes the class's InprocServer32 default value, its size counting the terminating zero; a
// failed ASSERT returns from this helper only, so SetUp goes on.
void Register(const CLSID& clsid, const std::string& library) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\InprocServer32", KEY_ALL_ACCESS,
                         &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValue(key, "", REG_SZ, reinterpret_cast<const uint8_t*>(library.c_str()),
                        static_cast<uint32_t>(library.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

class ClassFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    Register(kRegistered, TREVALO_TEST_SERVER);
    // A path inside the sandbox that nothing creates, so the library cannot load; libc.so.6 on the
    // next line loads but has no DllGetClassObject.
    Register(kMissingLibrary, sandbox_.Path("missing.so"));
    Register(kNoEntryPoint, "libc.so.6");
    // S_OK rather than S_FALSE shows the thread starts each test uninitialised; TearDown's
    // CoUninitialize pairs with this call.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  void TearDown() override {
    // The test body's ComPtrs have released their objects by now, so the server may answer S_OK to
    // DllCanUnloadNow and be unloaded.
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  trvtest::Sandbox sandbox_;
};

TEST_F(ClassFactory, CreatesRegisteredClasses) {
  ComPtr<ITestValue> object;
  ASSERT_EQ(CoCreateInstance(kRegistered, nullptr, CLSCTX_INPROC_SERVER, ITestValue::kIid, object.ReceiveVoid()), S_OK);
  EXPECT_EQ(object->Value(), 42);
  CoFreeUnusedLibraries();  // an object is alive: the server stays loaded
  EXPECT_EQ(object->Value(), 42);
}

TEST_F(ClassFactory, Failures) {
  struct Case {
    const char* what;
    const CLSID* clsid;
    const IID* iid;
    HRESULT expected;
  };
  // The last case's class is registered and loads; only the interface asked for is not offered.
  const Case kCases[] = {
      {"not registered", &kUnregistered, &ITestValue::kIid, REGDB_E_CLASSNOTREG},
      {"library missing", &kMissingLibrary, &ITestValue::kIid, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"no DllGetClassObject", &kNoEntryPoint, &ITestValue::kIid, CO_E_ERRORINDLL},
      {"interface not offered", &kRegistered, &IClassFactory::kIid, E_NOINTERFACE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A non-null start value shows that each failure writes null into the out parameter rather
    // than leaving it untouched.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kRegistered, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::kIid, factory.ReceiveVoid()),
            S_OK);
  void* aggregated = nullptr;
  // Any non-null outer, here the factory itself, asks for aggregation, which the test server's
  // factory refuses.
  EXPECT_EQ(factory->CreateInstance(factory.get(), ITestValue::kIid, &aggregated), CLASS_E_NOAGGREGATION);
}

// What InprocServer32 of clsid names, or "" without the key.
std::string RegisteredPath(const CLSID& clsid) {
  HKEY key = nullptr;
  if (RegOpenKey(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\InprocServer32", KEY_READ, &key) !=
      ERROR_SUCCESS)
    return "";
  char value[PATH_MAX] = {};
  // One byte short of the buffer, so the zeroed last byte always ends the string even when the
  // value fills the space.
  uint32_t size = sizeof value - 1;
  RegQueryValue(key, "", nullptr, reinterpret_cast<uint8_t*>(value), &size);
  RegCloseKey(key);
  return value;
}

TEST(ServerRegistration, ThroughTheServersExports) {
  trvtest::Sandbox sandbox;
  char real[PATH_MAX];
  // DllRegisterServer is expected to record the server's resolved absolute path, so the comparison
  // uses realpath's result rather than the given name.
  ASSERT_NE(realpath(TREVALO_TEST_SERVER, real), nullptr);
  ASSERT_EQ(RegisterServerLibrary(TREVALO_TEST_SERVER), S_OK);
  EXPECT_EQ(RegisteredPath(kRegistered), real);
  ASSERT_EQ(UnregisterServerLibrary(TREVALO_TEST_SERVER), S_OK);
  EXPECT_EQ(RegisteredPath(kRegistered), "");

  // The first library does not load; libc.so.6 loads but lacks DllUnregisterServer.
  EXPECT_EQ(RegisterServerLibrary(sandbox.Path("missing.so")), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(UnregisterServerLibrary("libc.so.6"), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
}

// Runs without the fixture, so nothing on this thread has called CoInitializeEx and the call must
// stop with CO_E_NOTINITIALIZED.
TEST(ClassFactoryWithoutCom, NeedsInitialisation) {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kRegistered, nullptr, CLSCTX_INPROC_SERVER, ITestValue::kIid, &object),
            CO_E_NOTINITIALIZED);
}

}  // namespace
