// dispspec against a real Active Directory (a Samba domain controller):
// how its display specifiers take the values, letter case included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "display_specifiers.h"
#include "platform/ldap_user.h"
#include "platform/presenter.h"
#include "testing/samba_domain.h"

namespace {

using namespace platform;
using namespace dispspec;
using testdir::SambaDomain;

// LC_ALL=en_US.UTF-8 in SetUp selects language 409, so the run looks in this CN=409 container of
// the domain's configuration.
const std::string kUserDn = std::string("CN=user-Display,CN=409,CN=DisplaySpecifiers,") + SambaDomain::kConfigurationDn;
const std::string kGroupDn = std::string("CN=group-Display,CN=409,CN=DisplaySpecifiers,") + SambaDomain::kConfigurationDn;
// These are spelled out rather than taken from kRegistrations, so a change of letter case there
// makes the test fail.
constexpr char kUserValue[] = "8,{83D96840-0494-11d3-B5A9-0000F8710084}";
constexpr char kGroupValue[] = "5,{CC901391-54CC-11d3-B5B7-0000F8710084}";

class DisplaySpecifiersOnSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unavailable domain skips the test. The domain is shared, and earlier tests append values,
    // so Reset must succeed before each one.
    if (std::string reason = SambaDomain::Unavailable(); !reason.empty()) GTEST_SKIP() << reason;
    auto dc = SambaDomain::Shared();
    ASSERT_TRUE(dc.ok()) << dc.status().message();
    ASSERT_TRUE((*dc)->Reset().ok());
    (*dc)->UseAsDefault();
    setenv("LC_ALL", "en_US.UTF-8", 1);
    // The code under test hands its boxes to presenter_. The tests read its boxes() to check that
    // none was shown.
    presenter_ = std::make_shared<ScriptedPresenter>();
    SetPresenter(presenter_);
  }
  // Clears the presenter so that nothing after this test reaches this fixture's.
  void TearDown() override { SetPresenter(nullptr); }

  // The adminPropertyPages values, sorted (the server keeps its own order).
  static std::vector<std::string> Pages(const std::string& dn) {
    std::vector<std::string> out;
    LDAP* ld = nullptr;
    // A marker that no expected list holds, so a failed bind makes comparisons fail instead of
    // matching an empty list.
    if (FAILED(LdapBindAsUser(&ld))) return {"<no connection>"};
    char attribute[] = "adminPropertyPages";
    char* attributes[] = {attribute, nullptr};
    LDAPMessage* result = nullptr;
    // Base scope reads just the named entry.
    if (ldap_search_ext_s(ld, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", attributes, 0, nullptr, nullptr,
                          nullptr, 0, &result) == LDAP_SUCCESS) {
      LDAPMessage* entry = ldap_first_entry(ld, result);
      berval** values = entry != nullptr ? ldap_get_values_len(ld, entry, attribute) : nullptr;
      for (size_t i = 0; values != nullptr && values[i] != nullptr; ++i)
        out.emplace_back(values[i]->bv_val, values[i]->bv_len);
      ldap_value_free_len(values);
    }
    ldap_msgfree(result);
    ldap_unbind_ext_s(ld, nullptr, nullptr);
    // The server keeps its own order, so both this list and Plus's result are sorted before they
    // are compared.
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::vector<std::string> Plus(std::vector<std::string> values, const std::string& more) {
    values.push_back(more);
    std::sort(values.begin(), values.end());
    return values;
  }

  std::shared_ptr<ScriptedPresenter> presenter_;
};

TEST_F(DisplaySpecifiersOnSamba, AppendsBothValuesOnce) {
  const std::vector<std::string> user_before = Pages(kUserDn), group_before = Pages(kGroupDn);
  // A wrong DN would also give an empty list, which would let the comparisons below pass without
  // testing anything.
  ASSERT_FALSE(user_before.empty());  // the domain's own pages
  EXPECT_EQ(RegisterDisplaySpecifiers(), S_OK);
  EXPECT_EQ(Pages(kUserDn), Plus(user_before, kUserValue));
  EXPECT_EQ(Pages(kGroupDn), Plus(group_before, kGroupValue));
  // The second run must find both values and change nothing.
  EXPECT_EQ(RegisterDisplaySpecifiers(), S_OK);
  EXPECT_EQ(Pages(kUserDn), Plus(user_before, kUserValue));
  EXPECT_EQ(Pages(kGroupDn), Plus(group_before, kGroupValue));
  EXPECT_TRUE(presenter_->boxes().empty());
}

// What the test forest of slapd copies: the directory keeps a value that
// differs from another only in letter case as a value of its own.
TEST_F(DisplaySpecifiersOnSamba, ValueInOtherLetterCaseIsAppended) {
  // Differs from kUserValue only in letter case. If the server refused it as a duplicate, the
  // ASSERT below would end the test.
  const std::string other_case = "8,{83d96840-0494-11D3-b5a9-0000f8710084}";
  LDAP* ld = nullptr;
  ASSERT_EQ(LdapBindAsUser(&ld), S_OK);
  std::string copy = other_case;
  char* values[] = {copy.data(), nullptr};
  char type[] = "adminPropertyPages";
  LDAPMod mod{LDAP_MOD_ADD, type, {values}};
  LDAPMod* mods[] = {&mod, nullptr};
  ASSERT_EQ(ldap_modify_ext_s(ld, kUserDn.c_str(), mods, nullptr, nullptr), LDAP_SUCCESS);
  ldap_unbind_ext_s(ld, nullptr, nullptr);
  const std::vector<std::string> user_before = Pages(kUserDn);

  EXPECT_EQ(RegisterDisplaySpecifiers(), S_OK);
  // The exact spelling is still appended, alongside the other-case value.
  EXPECT_EQ(Pages(kUserDn), Plus(user_before, kUserValue));
  EXPECT_TRUE(presenter_->boxes().empty());
}

}  // namespace
