// quarn-props against the test directory: registration, the pages named by
// the display specifiers, setting fields, and its errors.
#include "props_commands.h"

#include <ldap.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "object_pages.h"
#include "platform/ldap_user.h"
#include "platform/presenter.h"
#include "testing/test_directory.h"

namespace {

using namespace platform;
using namespace quarnprops;

// kUserDisplay and kGroupDisplay are the display specifiers that SetUp adds the page values to.
constexpr char kJane[] = "CN=Jane Doe,CN=Users,DC=example,DC=test";
constexpr char kStaff[] = "CN=Unix Staff,CN=Users,DC=example,DC=test";
constexpr char kUserDisplay[] = "CN=user-Display,CN=409,CN=DisplaySpecifiers,CN=Configuration,DC=example,DC=test";
constexpr char kGroupDisplay[] = "CN=group-Display,CN=409,CN=DisplaySpecifiers,CN=Configuration,DC=example,DC=test";

struct LdapCloser {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};

// EXPECT, not ASSERT, because gtest's ASSERT macros can only return from void functions. A failed
// bind gives an empty pointer.
std::unique_ptr<LDAP, LdapCloser> Connect() {
  LDAP* ld = nullptr;
  EXPECT_EQ(LdapBindAsUser(&ld), S_OK);
  return std::unique_ptr<LDAP, LdapCloser>(ld);
}

// LDAP_MOD_ADD adds a value next to those already there. value is taken by value so that data()
// gives the non-const char* that LDAPMod needs.
void AddValue(const std::string& dn, const char* attribute, std::string value) {
  auto ld = Connect();
  char* values[] = {value.data(), nullptr};
  LDAPMod mod{};
  mod.mod_op = LDAP_MOD_ADD;
  mod.mod_type = const_cast<char*>(attribute);
  mod.mod_values = values;
  LDAPMod* mods[] = {&mod, nullptr};
  ASSERT_EQ(ldap_modify_ext_s(ld.get(), dn.c_str(), mods, nullptr, nullptr), LDAP_SUCCESS);
}

// Returns no values when the search fails, when there is no entry or when the attribute is not
// set. Values are read with their lengths, so a value such as "uadmin\r\njdoe" comes back whole.
std::vector<std::string> Stored(const std::string& dn, const char* attribute) {
  auto ld = Connect();
  const char* attrs[] = {attribute, nullptr};
  LDAPMessage* result = nullptr;
  std::vector<std::string> values;
  if (ldap_search_ext_s(ld.get(), dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", const_cast<char**>(attrs), 0,
                        nullptr, nullptr, nullptr, 0, &result) == LDAP_SUCCESS) {
    if (LDAPMessage* entry = ldap_first_entry(ld.get(), result)) {
      berval** found = ldap_get_values_len(ld.get(), entry, attribute);
      for (size_t i = 0; found != nullptr && found[i] != nullptr; ++i)
        values.emplace_back(found[i]->bv_val, found[i]->bv_len);
      ldap_value_free_len(found);
    }
  }
  ldap_msgfree(result);
  return values;
}

class QuarnProps : public ::testing::Test {
 protected:
  // Each test starts a fresh test directory and installs a ScriptedPresenter as the process's
  // presenter. SetFields hands this presenter to its typists for message boxes and window events,
  // and TearDown removes it.
  void SetUp() override {
    auto dir = testdir::TestDirectory::Start({});
    ASSERT_TRUE(dir.ok()) << dir.status().message();
    directory_ = std::move(dir.value());
    directory_->UseAsDefault();
    // The pages as dispspec registers them, beside the pages of others.
    AddValue(kUserDisplay, "adminPropertyPages", "8,{83D96840-0494-11d3-B5A9-0000F8710084}");
    AddValue(kGroupDisplay, "adminPropertyPages", "5,{CC901391-54CC-11d3-B5B7-0000F8710084}");
    presenter_ = std::make_shared<ScriptedPresenter>();
    presenter_->CloseUnscripted(true);
    SetPresenter(presenter_);
  }
  void TearDown() override { SetPresenter(nullptr); }

  std::unique_ptr<testdir::TestDirectory> directory_;
  std::shared_ptr<ScriptedPresenter> presenter_;
};

TEST_F(QuarnProps, SetsAUsersAttributesThroughThePage) {
  // No server is registered yet, so the object's pages cannot be loaded.
  Status unregistered = SetFields(std::string("LDAP://") + kJane, {{"Uid", "1000"}}, nullptr);
  EXPECT_NE(unregistered.message().find("none of the page servers for class «user» is registered"), std::string::npos)
      << unregistered.message();

  ASSERT_TRUE(RegisterServers(false).ok());
  std::vector<FieldValue> shown;
  Status status = SetFields(std::string("LDAP://") + kJane,
                            {{"Uid", "1000"}, {"gid", "100"}, {"Shell", "/bin/zsh"}, {"home directory", "/home/jane"}},
                            &shown);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(Stored(kJane, "uidNumber"), std::vector<std::string>{"1000"});
  EXPECT_EQ(Stored(kJane, "gidNumber"), std::vector<std::string>{"100"});
  EXPECT_EQ(Stored(kJane, "loginShell"), std::vector<std::string>{"/bin/zsh"});
  EXPECT_EQ(Stored(kJane, "msSFUHomeDirectory"), std::vector<std::string>{"/home/jane"});
  // Every labelled field on the user's page, in page order, under the labels the page writes:
  // «Gid» even though "gid" was asked for.
  EXPECT_EQ(shown, (std::vector<FieldValue>{{"Username", ""},
                                            {"Uid", "1000"},
                                            {"Gid", "100"},
                                            {"User comment", ""},
                                            {"Home directory", "/home/jane"},
                                            {"Shell", "/bin/zsh"}}));

  // A group's page comes from the group's own server.
  status = SetFields(std::string("LDAP://") + kStaff, {{"Group members", "uadmin\r\njdoe"}}, &shown);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(Stored(kStaff, "memberUid"), std::vector<std::string>{"uadmin\r\njdoe"});

  // After unregistering, the pages can no longer be loaded, so setting a field fails again.
  ASSERT_TRUE(RegisterServers(true).ok());
  EXPECT_FALSE(SetFields(std::string("LDAP://") + kJane, {{"Uid", "1001"}}, &shown).ok());
}

TEST_F(QuarnProps, ClearErrorsAndNothingChanged) {
  ASSERT_TRUE(RegisterServers(false).ok());
  struct Case {
    std::string path;
    std::vector<FieldValue> values;
    const char* message;  // part of the error
  };
  const Case kCases[] = {
      {"LDAP://CN=Nobody,CN=Users,DC=example,DC=test", {{"Uid", "5"}}, "cannot read the object: 0x80072030"},
      {"LDAP://CN=Users,DC=example,DC=test", {{"Uid", "5"}}, "name no property pages for class «container»"},
      {"WinNT://example/jdoe", {{"Uid", "5"}}, "not a directory path"},
      {std::string("LDAP://") + kJane, {{"Uid", "5"}, {"Colour", "red"}}, "no field Colour (the fields are: Username, Uid"},
      // Handed to the directory, which refuses it by range.
      {std::string("LDAP://") + kJane, {{"Uid", "-7"}, {"Shell", "/bin/sh"}}, "Uid shows «», not «-7»"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    std::vector<FieldValue> shown;
    Status status = SetFields(c.path, c.values, &shown);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
    // Jane is checked after every case, including the unknown-field case, where the sheet is
    // cancelled before any typing.
    EXPECT_EQ(Stored(kJane, "uidNumber"), std::vector<std::string>{});
    EXPECT_EQ(Stored(kJane, "loginShell"), std::vector<std::string>{});
  }
}

// "2,…" comes before "8,…" by its order number, and a third value after the class identifier is
// allowed. "x,…", "3" and "4,not a class" are dropped. GuidToString writes the hex digits in upper
// case: 11d3 comes back as 11D3.
TEST(PageClasses, InPageOrderSkippingWhatDoesNotParse) {
  const std::vector<std::string> kValues = {
      "8,{83D96840-0494-11d3-B5A9-0000F8710084}", "2,{3A1F6C52-8E0B-4D7A-9C21-5B6E0F4D2A11},extra",
      "x,{3A1F6C52-8E0B-4D7A-9C21-5B6E0F4D2A12}", "3", "4,not a class"};
  std::vector<GUID> classes = PageClassesOf(kValues);
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(GuidToString(classes[0]), "{3A1F6C52-8E0B-4D7A-9C21-5B6E0F4D2A11}");
  EXPECT_EQ(GuidToString(classes[1]), "{83D96840-0494-11D3-B5A9-0000F8710084}");
}

}  // namespace
