// The property sheet extension interfaces as a host built elsewhere calls
// them: through the slots of each interface's table, IUnknown's first.
#include "platform/shell_ext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

// Each method logs its name and returns a different result, so both the log and the return show
// which slot ran.
class Extension final : public ComObject<IShellPropSheetExt, IShellExtInit> {
 public:
  explicit Extension(std::vector<std::string>* calls) : calls_(calls) {}
  HRESULT Initialize(const ITEMIDLIST*, IDataObject*, HKEY) override { return Log("Initialize", S_OK); }
  HRESULT AddPages(LPFNADDPROPSHEETPAGE, LPARAM) override { return Log("AddPages", S_FALSE); }
  HRESULT ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) override { return Log("ReplacePage", E_FAIL); }

 private:
  HRESULT Log(const char* what, HRESULT result) {
    calls_->push_back(what);
    return result;
  }
  std::vector<std::string>* calls_;
};

// The table of an interface pointer, as a C caller sees it.
void* const* Slots(void* interface_pointer) { return *static_cast<void* const* const*>(interface_pointer); }

using QueryInterfaceSlot = HRESULT (*)(void*, const IID&, void**);
using CountSlot = uint32_t (*)(void*);
using InitializeSlot = HRESULT (*)(void*, const ITEMIDLIST*, IDataObject*, HKEY);
using AddPagesSlot = HRESULT (*)(void*, LPFNADDPROPSHEETPAGE, LPARAM);
using ReplacePageSlot = HRESULT (*)(void*, UINT, LPFNADDPROPSHEETPAGE, LPARAM);

// A C caller sees slot 0 as QueryInterface, 1 as AddRef and 2 as Release, with the interface's own
// methods from slot 3.
TEST(ShellExtensionSlots, FollowTheInterfaceOrder) {
  std::vector<std::string> calls;
  auto* extension = new Extension(&calls);
  void* init = nullptr;
  ASSERT_EQ(extension->QueryInterface(IShellExtInit::kIid, &init), S_OK);
  // The creation reference is dropped, so init holds the only one: AddRef gives 2, and Release
  // brings it back to 1.
  extension->Release();

  void* const* slots = Slots(init);
  EXPECT_EQ(reinterpret_cast<CountSlot>(slots[1])(init), 2u);  // AddRef
  EXPECT_EQ(reinterpret_cast<CountSlot>(slots[2])(init), 1u);  // Release
  EXPECT_EQ(reinterpret_cast<InitializeSlot>(slots[3])(init, nullptr, nullptr, nullptr), S_OK);

  void* sheet = nullptr;
  // QueryInterface through the table adds a reference, so sheet holds the second one.
  ASSERT_EQ(reinterpret_cast<QueryInterfaceSlot>(slots[0])(init, IShellPropSheetExt::kIid, &sheet), S_OK);
  slots = Slots(sheet);
  EXPECT_EQ(reinterpret_cast<AddPagesSlot>(slots[3])(sheet, nullptr, 0), S_FALSE);
  // ReplacePage follows AddPages in slot 4.
  EXPECT_EQ(reinterpret_cast<ReplacePageSlot>(slots[4])(sheet, 0, nullptr, 0), E_FAIL);
  EXPECT_EQ(calls, (std::vector<std::string>{"Initialize", "AddPages", "ReplacePage"}));
  // Releasing sheet leaves only init's reference.
  EXPECT_EQ(reinterpret_cast<CountSlot>(slots[2])(sheet), 1u);
  EXPECT_EQ(reinterpret_cast<CountSlot>(Slots(init)[2])(init), 0u);  // the last reference: destroyed
}

}  // namespace
