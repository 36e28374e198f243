// What the page tests share: one test directory and the registered servers
// for the whole program, a host that shows a server's pages for a selection
// as the administration tool does, and direct LDAP access to set up and
// read back entries independently of the pages.
#ifndef TREVALO_ATTRPAGES_TESTS_PAGE_HOST_H_
#define TREVALO_ATTRPAGES_TESTS_PAGE_HOST_H_

#include <ldap.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/class_factory.h"
#include "platform/codepage.h"
#include "platform/data_object.h"
#include "platform/dialog.h"
#include "platform/ds_object_names.h"
#include "platform/ldap_user.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/server_registration.h"
#include "platform/shell_ext.h"
#include "testing/test_directory.h"

namespace pagetest {

using namespace platform;

// clang-format off
inline constexpr CLSID kUserPages  = {0x83D96840, 0x0494, 0x11D3, {0xB5, 0xA9, 0x00, 0x00, 0xF8, 0x71, 0x00, 0x84}};
inline constexpr CLSID kGroupPages = {0xCC901391, 0x54CC, 0x11D3, {0xB5, 0xB7, 0x00, 0x00, 0xF8, 0x71, 0x00, 0x84}};
// clang-format on
inline constexpr char kUsers[] = "CN=Users,DC=example,DC=test";
// Where AddEntry puts entries: kUsers, or the users of another directory.
inline std::string& UsersDn() {
  static std::string dn = kUsers;
  return dn;
}
inline constexpr char kSheetCaption[] = "Properties";

// The directory, the servers registered from their built files, and a
// scripted presenter, for every test of the program.
class PagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto dir = testdir::TestDirectory::Start({});
    ASSERT_TRUE(dir.ok()) << dir.status().message();
    directory_ = std::move(dir.value()).release();
    directory_->UseAsDefault();
    ASSERT_EQ(RegisterServerLibrary(QUARNADMIN_FILE), S_OK);
    ASSERT_EQ(RegisterServerLibrary(QUARNGADMIN_FILE), S_OK);
  }
  static void TearDownTestSuite() {
    delete directory_;
    directory_ = nullptr;
  }
  void SetUp() override {
    presenter_ = std::make_shared<ScriptedPresenter>();
    presenter_->CloseUnscripted(true);
    SetPresenter(presenter_);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
    SetPresenter(nullptr);
  }

  static testdir::TestDirectory* directory_;
  std::shared_ptr<ScriptedPresenter> presenter_;
};
inline testdir::TestDirectory* PagesTest::directory_ = nullptr;

// A data object whose "DsObjectNames" names paths, as the tool's selection.
inline ComPtr<IDataObject> Selection(const std::vector<std::u16string>& paths) {
  ComPtr<IDataObject> object;
  EXPECT_EQ(CreateDataObject(object.Receive()), S_OK);
  std::vector<DsObjectEntry> entries;
  for (const std::u16string& path : paths) entries.push_back({path, u"user"});
  FORMATETC format{static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_DSOBJECTNAMES))};
  STGMEDIUM medium{TYMED_HGLOBAL, BuildDsObjectNames(CLSID{}, entries)};
  EXPECT_EQ(object->SetData(&format, &medium, true), S_OK);
  return object;
}

// An extension of the class, initialised with the selection (may be null).
inline ComPtr<IShellPropSheetExt> Extension(const CLSID& clsid, IDataObject* selection) {
  ComPtr<IShellExtInit> init;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IShellExtInit::kIid, init.ReceiveVoid()), S_OK);
  ComPtr<IShellPropSheetExt> sheet;
  if (!init) return sheet;
  EXPECT_EQ(init->Initialize(nullptr, selection, nullptr), S_OK);
  EXPECT_EQ(init->QueryInterface(IShellPropSheetExt::kIid, sheet.ReceiveVoid()), S_OK);
  return sheet;
}

// Shows the class's pages for the selection in a sheet, as the tool does:
// the tool drops its own reference once the pages are made. script acts on
// the sheet while it shows. Returns AddPages' result; *sheet_result gets
// PropertySheet's (-2 when no page came).
inline HRESULT ShowPages(ScriptedPresenter& presenter, const CLSID& clsid, const std::vector<std::u16string>& paths,
                         ScriptedPresenter::DialogScript script, intptr_t* sheet_result = nullptr) {
  SheetPages pages;
  HRESULT hr;
  {
    ComPtr<IShellPropSheetExt> extension = Extension(clsid, Selection(paths).get());
    if (!extension) return E_FAIL;
    hr = extension->AddPages(AddPageToList, reinterpret_cast<LPARAM>(&pages));
  }
  intptr_t result = -2;
  if (!pages.pages.empty()) {
    presenter.OnDialog(kSheetCaption, std::move(script));
    PROPSHEETHEADER header;
    header.pszCaption = kSheetCaption;
    header.nPages = static_cast<UINT>(pages.pages.size());
    header.phpage = pages.pages.data();
    result = PropertySheet(&header);
  }
  if (sheet_result != nullptr) *sheet_result = result;
  return hr;
}

inline std::u16string Path(const std::string& dn) { return Utf8ToUtf16("LDAP://" + dn); }

// The edit fields of the page that shows, by id.
inline std::map<int, std::string> Fields(DialogDriver& sheet) {
  std::map<int, std::string> fields;
  for (const ControlState& control : sheet.Snapshot().controls)
    if (control.kind == ControlKind::kEdit) fields[control.id] = control.text;
  return fields;
}

// ---- the directory, reached without the pages ----------------------------

struct LdapCloser {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};

inline std::unique_ptr<LDAP, LdapCloser> Connect() {
  LDAP* ld = nullptr;
  EXPECT_EQ(LdapBindAsUser(&ld), S_OK);
  return std::unique_ptr<LDAP, LdapCloser>(ld);
}

using Attributes = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Adds the entry CN=cn under UsersDn() (replacing one of that name) and
// returns its DN.
inline std::string AddEntry(const std::string& cn, const std::string& object_class, const Attributes& attributes) {
  auto ld = Connect();
  std::string dn = "CN=" + cn + "," + UsersDn();
  ldap_delete_ext_s(ld.get(), dn.c_str(), nullptr, nullptr);
  Attributes all = attributes;
  all.push_back({"objectClass", {object_class}});
  all.push_back({"cn", {cn}});
  std::vector<std::vector<berval>> values(all.size());
  std::vector<std::vector<berval*>> pointers(all.size());
  std::vector<LDAPMod> mods(all.size());
  std::vector<LDAPMod*> list;
  for (size_t i = 0; i < all.size(); ++i) {
    for (std::string& v : all[i].second) values[i].push_back({v.size(), v.data()});
    for (berval& b : values[i]) pointers[i].push_back(&b);
    pointers[i].push_back(nullptr);
    mods[i].mod_op = LDAP_MOD_ADD | LDAP_MOD_BVALUES;
    mods[i].mod_type = all[i].first.data();
    mods[i].mod_bvalues = pointers[i].data();
    list.push_back(&mods[i]);
  }
  list.push_back(nullptr);
  EXPECT_EQ(ldap_add_ext_s(ld.get(), dn.c_str(), list.data(), nullptr, nullptr), LDAP_SUCCESS) << dn;
  return dn;
}

// The stored values of an attribute, as the directory has them.
inline std::vector<std::string> Stored(const std::string& dn, const char* attribute) {
  auto ld = Connect();
  const char* attrs[] = {attribute, nullptr};
  LDAPMessage* result = nullptr;
  std::vector<std::string> values;
  if (ldap_search_ext_s(ld.get(), dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", const_cast<char**>(attrs), 0,
                        nullptr, nullptr, nullptr, 0, &result) == LDAP_SUCCESS) {
    if (LDAPMessage* entry = ldap_first_entry(ld.get(), result)) {
      berval** found = ldap_get_values_len(ld.get(), entry, attribute);
      for (size_t i = 0; found != nullptr && found[i] != nullptr; ++i) values.emplace_back(found[i]->bv_val, found[i]->bv_len);
      ldap_value_free_len(found);
    }
  }
  ldap_msgfree(result);
  return values;
}

}  // namespace pagetest

#endif  // TREVALO_ATTRPAGES_TESTS_PAGE_HOST_H_
