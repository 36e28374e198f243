// The test directory as other components' tests rely on it.
#include "testing/test_directory.h"

#include <ldap.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using testdir::TestDirectory;

struct LdapCloser {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using LdapPtr = std::unique_ptr<LDAP, LdapCloser>;

LdapPtr BindExternal(const std::string& uri) {
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, uri.c_str()) != LDAP_SUCCESS) return nullptr;
  LdapPtr owned(ld);
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  int rc = ldap_sasl_interactive_bind_s(ld, nullptr, "EXTERNAL", nullptr, nullptr, LDAP_SASL_QUIET,
                                        [](LDAP*, unsigned, void*, void*) { return LDAP_SUCCESS; },
                                        nullptr);
  return rc == LDAP_SUCCESS ? std::move(owned) : nullptr;
}

int ModifyRootDse(LDAP* ld) {
  char value[] = "1";
  char* values[] = {value, nullptr};
  char type[] = "schemaUpdateNow";
  LDAPMod mod{LDAP_MOD_REPLACE, type, {values}};
  LDAPMod* mods[] = {&mod, nullptr};
  return ldap_modify_ext_s(ld, "", mods, nullptr, nullptr);
}

TEST(TestDirectory, OwnerIsAdministratorOverSocket) {
  auto dir = TestDirectory::Start({});
  ASSERT_TRUE(dir.ok()) << dir.status().message();
  auto ld = BindExternal((*dir)->ldapi_uri());
  ASSERT_NE(ld, nullptr);
  struct berval* who = nullptr;
  ASSERT_EQ(ldap_whoami_s(ld.get(), &who, nullptr, nullptr), LDAP_SUCCESS);
  std::string id(who->bv_val, who->bv_len);
  ber_bvfree(who);
  EXPECT_EQ(id, "dn:cn=administrator,cn=users,dc=example,dc=test");
}

TEST(TestDirectory, RootDseWritesFollowTheSwitch) {
  struct Case {
    bool writable;
    int expected;
  };
  constexpr Case kCases[] = {{false, LDAP_UNWILLING_TO_PERFORM}, {true, LDAP_SUCCESS}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.writable);
    TestDirectory::Options options;
    options.rootdse_writable = c.writable;
    auto dir = TestDirectory::Start(options);
    ASSERT_TRUE(dir.ok()) << dir.status().message();
    auto ld = BindExternal((*dir)->ldapi_uri());
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ModifyRootDse(ld.get()), c.expected);
  }
}

TEST(TestDirectory, InstancesAreSeparateAndStopRemovesThem) {
  std::string first_folder;
  {
    auto a = TestDirectory::Start({});
    auto b = TestDirectory::Start({});
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE((*a)->folder(), (*b)->folder());
    EXPECT_NE((*a)->tcp_uri(), (*b)->tcp_uri());
    EXPECT_LT((*a)->folder().size() + sizeof("/ldapi"), 107u);
    first_folder = (*a)->folder();
  }
  struct stat st;
  EXPECT_NE(stat(first_folder.c_str(), &st), 0);
}

}  // namespace
