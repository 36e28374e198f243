// The page server framework, on the user page's server: class factory and
// extension object, page lifetime and unloading, registration.
#include <gtest/gtest.h>

#include <string>

#include "page_host.h"
#include "platform/error_codes.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace {

using namespace pagetest;

// The class key of the user page server, kUserPages.
constexpr char kClassKey[] = "CLSID\\{83D96840-0494-11D3-B5A9-0000F8710084}";

class PageServer : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // Loading the library directly lets the test call its DllCanUnloadNow. TearDown releases this
    // load.
    module_ = LoadLibrary(QUARNADMIN_FILE);
    ASSERT_NE(module_, nullptr);
    can_unload_ = GetProc<DllCanUnloadNowFn>(module_, "DllCanUnloadNow");
    ASSERT_NE(can_unload_, nullptr);
  }
  void TearDown() override {
    FreeLibrary(module_);
    PagesTest::TearDown();
  }
  HMODULE module_ = nullptr;
  DllCanUnloadNowFn can_unload_ = nullptr;
};

// The default value of a key under HKEY_CLASSES_ROOT; "(none)" without the key.
std::string DefaultValue(const std::string& path) {
  HKEY key = nullptr;
  // "(none)" marks a missing key, as distinct from an empty default value.
  if (RegOpenKey(HKEY_CLASSES_ROOT, path, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
  char value[4096] = {};
  // The buffer is zeroed and one byte is held back, so the result is always NUL-terminated.
  uint32_t size = sizeof value - 1;
  RegQueryValue(key, "", nullptr, reinterpret_cast<uint8_t*>(value), &size);
  RegCloseKey(key);
  return value;
}

TEST_F(PageServer, FactoryAndExtensionAnswerAsComAsks) {
  auto get_class = GetProc<DllGetClassObjectFn>(module_, "DllGetClassObject");
  // Starts non-null to prove the failing call clears it.
  void* object = reinterpret_cast<void*>(1);
  // This library serves only the user class, so the group class is refused.
  EXPECT_EQ(get_class(kGroupPages, IClassFactory::kIid, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(get_class(kUserPages, IClassFactory::kIid, factory.ReceiveVoid()), S_OK);
  // Any outer unknown means aggregation, which is refused.
  EXPECT_EQ(factory->CreateInstance(factory.get(), IShellExtInit::kIid, &object), CLASS_E_NOAGGREGATION);
  // The extension does not offer IClassFactory, so creation fails and returns no object.
  EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::kIid, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  ComPtr<IShellPropSheetExt> extension = Extension(kUserPages, nullptr);
  ASSERT_TRUE(extension);
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(extension->QueryInterface(IID_IUnknown, unknown.ReceiveVoid()), S_OK);
  // IUnknown resolves to the same pointer as the sheet interface.
  EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(extension.get()));  // the sheet face
  EXPECT_EQ(extension->ReplacePage(0, AddPageToList, 0), E_FAIL);
  SheetPages pages;
  // Without a selection, AddPages adds nothing and returns S_FALSE.
  EXPECT_EQ(extension->AddPages(AddPageToList, reinterpret_cast<LPARAM>(&pages)), S_FALSE);  // no selection

  // A selection without object names yields no page either.
  ComPtr<IDataObject> empty;
  ASSERT_EQ(CreateDataObject(empty.Receive()), S_OK);
  ComPtr<IShellPropSheetExt> unnamed = Extension(kUserPages, empty.get());
  EXPECT_EQ(unnamed->AddPages(AddPageToList, reinterpret_cast<LPARAM>(&pages)), S_FALSE);
  EXPECT_TRUE(pages.pages.empty());

  // The extensions still held by this test block unloading.
  EXPECT_EQ(can_unload_(), S_FALSE);  // extensions alive
  extension.Reset();
  unknown.Reset();
  unnamed.Reset();
  EXPECT_EQ(can_unload_(), S_OK);
  factory->LockServer(true);
  // A server lock blocks unloading with no objects alive, until it is released.
  EXPECT_EQ(can_unload_(), S_FALSE);
  factory->LockServer(false);
  EXPECT_EQ(can_unload_(), S_OK);
}

TEST_F(PageServer, StaysLoadedWhileAPageIsOpen) {
  std::string dn = AddEntry("Open User", "user", {});
  HRESULT while_open = S_OK;
  ShowPages(*presenter_, kUserPages, {Path(dn)}, [&](DialogDriver& sheet) {
    // ShowPages has already dropped its extension here, so only the open page can keep the library
    // from unloading.
    while_open = can_unload_();  // the tool has released its extension by now
    sheet.Press(IDCANCEL);
  });
  EXPECT_EQ(while_open, S_FALSE);
  // Closing the sheet releases everything the page held.
  EXPECT_EQ(can_unload_(), S_OK);
}

// An add-page function that takes no page.
int RefusePage(HPROPSHEETPAGE, LPARAM) { return 0; }

TEST_F(PageServer, APageTheHostRefusesIsDestroyedAndItsReferenceGivenBackOnce) {
  ComPtr<IShellPropSheetExt> extension = Extension(kUserPages, Selection({Path("CN=x,DC=example,DC=test")}).get());
  // AddPages reports S_OK even when the host refuses the page.
  ASSERT_EQ(extension->AddPages(RefusePage, 0), S_OK);
  // An AddRef result of 2 means the refused page gave back its reference to the extension, leaving
  // only this test's two references.
  EXPECT_EQ(extension->AddRef(), 2u);  // only the host's reference and this one
  extension->Release();
  extension.Reset();
  // Nothing the refused page held is left behind.
  EXPECT_EQ(can_unload_(), S_OK);
}

TEST_F(PageServer, RegistrationWritesNineKeysAndUnregistrationRemovesTheTrees) {
  char real[4096];
  // The registered path is compared against the resolved real path of the library file.
  ASSERT_NE(realpath(QUARNADMIN_FILE, real), nullptr);
  struct Key {
    std::string path;
    std::string value;
  };
  const std::string clsid = "{83D96840-0494-11D3-B5A9-0000F8710084}";
  const Key kKeys[] = {
      {kClassKey, "Quarn Admin 1"},
      {std::string(kClassKey) + "\\InprocServer32", real},
      {std::string(kClassKey) + "\\ProgID", "Quarn.Admin.1"},
      {std::string(kClassKey) + "\\VersionIndependentProgID", "Quarn.Admin"},
      {"Quarn.Admin", "Quarn Admin 1"},
      {"Quarn.Admin\\CLSID", clsid},
      {"Quarn.Admin\\CurVer", "Quarn.Admin.1"},
      {"Quarn.Admin.1", "Quarn Admin 1"},
      {"Quarn.Admin.1\\CLSID", clsid},
  };
  for (const Key& key : kKeys) EXPECT_EQ(DefaultValue(key.path), key.value) << key.path;
  HKEY threading = nullptr;
  ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32", KEY_READ, &threading),
            ERROR_SUCCESS);
  // No ThreadingModel value is written.
  EXPECT_EQ(RegQueryValue(threading, "ThreadingModel", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(threading);

  // Keys other software added below the trees go with them; keys beside
  // them stay.
  for (const char* added : {"CLSID\\{83D96840-0494-11D3-B5A9-0000F8710084}\\Implemented Categories\\{00000000-0000-0000-0000-000000000001}",
                            "Quarn.Admin\\shell\\open\\command", "Quarn.Admin.1\\Extra", "Quarn.Admin.Other"}) {
    HKEY key = nullptr;
    // These extra keys sit inside the three trees except "Quarn.Admin.Other", which is a sibling
    // that shares a name prefix.
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, added, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  auto unregister = GetProc<HRESULT (*)()>(module_, "DllUnregisterServer");
  EXPECT_EQ(unregister(), S_OK);
  // Each tree is removed together with the keys added below it.
  for (const char* gone : {kClassKey, "Quarn.Admin", "Quarn.Admin.1"}) EXPECT_EQ(DefaultValue(gone), "(none)") << gone;
  // A key whose name only starts like a ProgID is left in place.
  EXPECT_NE(DefaultValue("Quarn.Admin.Other"), "(none)");
  // A second unregistration finds nothing and still returns S_OK.
  EXPECT_EQ(unregister(), S_OK);  // nothing left to remove: still S_OK

  // Registering again restores all nine keys for the tests that follow.
  EXPECT_EQ(GetProc<HRESULT (*)()>(module_, "DllRegisterServer")(), S_OK);
  for (const Key& key : kKeys) EXPECT_EQ(DefaultValue(key.path), key.value) << key.path;
}

}  // namespace
