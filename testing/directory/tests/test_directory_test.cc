// The test directory as other components' tests rely on it.
#include "testing/test_directory.h"

#include <ldap.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using testdir::TestDirectory;

// Unbinding also frees the handle, so LdapPtr owns what ldap_initialize returns.
struct LdapCloser {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using LdapPtr = std::unique_ptr<LDAP, LdapCloser>;

// Returns null when the handle cannot be made or the bind fails; LdapPtr then frees the handle.
LdapPtr BindExternal(const std::string& uri) {
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, uri.c_str()) != LDAP_SUCCESS) return nullptr;
  LdapPtr owned(ld);
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // Over ldapi the EXTERNAL identity comes from the socket itself, so the interaction callback has
  // nothing to supply and just reports success.
  int rc = ldap_sasl_interactive_bind_s(ld, nullptr, "EXTERNAL", nullptr, nullptr, LDAP_SASL_QUIET,
                                        [](LDAP*, unsigned, void*, void*) { return LDAP_SUCCESS; },
                                        nullptr);
  return rc == LDAP_SUCCESS ? std::move(owned) : nullptr;
}

// StartTLS demanding a certificate signed by ca_file ("" = the system's
// authorities), then a simple bind; the first failing step's result.
int BindOverTls(const std::string& uri, const std::string& ca_file, const std::string& dn,
                const std::string& password) {
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, uri.c_str()) != LDAP_SUCCESS) return LDAP_PARAM_ERROR;
  LdapPtr owned(ld);
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  int demand = LDAP_OPT_X_TLS_DEMAND;
  // Demand refuses the session unless the server's certificate verifies against the trusted
  // authorities.
  ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
  if (!ca_file.empty()) ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, ca_file.c_str());
  int is_server = 0;
  // A new client context picks up the TLS options set above; without it they would not apply to
  // this handle.
  ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &is_server);
  int rc = ldap_start_tls_s(ld, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) return rc;
  // The berval only points at password's bytes; the cast is for the struct's type, and the bind
  // only reads them.
  berval secret{password.size(), const_cast<char*>(password.data())};
  return ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &secret, nullptr, nullptr, nullptr);
}

int ModifyRootDse(LDAP* ld) {
  char value[] = "1";
  char* values[] = {value, nullptr};
  char type[] = "schemaUpdateNow";
  // Replaces schemaUpdateNow with "1" on the empty DN, which is the root DSE.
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

// Over TCP the administrator binds with the credentials file's password,
// and only a client that trusts the instance's own authority gets that far.
TEST(TestDirectory, AdministratorOverTcpWithTheInstancesCertificate) {
  auto dir = TestDirectory::Start({});
  ASSERT_TRUE(dir.ok()) << dir.status().message();
  struct stat st;
  ASSERT_EQ(stat((*dir)->credentials_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream file((*dir)->credentials_file());
  std::string dn, password, host;
  // The credentials file holds the DN, the password and the host line, in that order.
  std::getline(file, dn);
  std::getline(file, password);
  std::getline(file, host);
  EXPECT_EQ(dn, "CN=Administrator,CN=Users,DC=example,DC=test");
  EXPECT_EQ(host, "host 127.0.0.1");
  EXPECT_EQ((*dir)->server(), (*dir)->tcp_uri().substr(7, (*dir)->tcp_uri().size() - 8));
  struct Case {
    const char* what;
    std::string ca_file;
    std::string password;
    int expected;
  };
  const Case kCases[] = {
      {"trusted", (*dir)->ca_file(), password, LDAP_SUCCESS},
      {"wrong password", (*dir)->ca_file(), password + "x", LDAP_INVALID_CREDENTIALS},
      {"certificate not trusted", "", password, LDAP_CONNECT_ERROR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BindOverTls((*dir)->tcp_uri(), c.ca_file, dn, c.password), c.expected);
  }
}

TEST(TestDirectory, RootDseWritesFollowTheSwitch) {
  struct Case {
    bool writable;
    int expected;
  };
  // A read-only root DSE refuses the write; a writable one accepts it.
  constexpr Case kCases[] = {{false, LDAP_UNWILLING_TO_PERFORM}, {true, LDAP_SUCCESS}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.writable);
    TestDirectory::Options options;
    options.rootdse_writable = c.writable;
    // Each iteration starts its own instance and stops it when dir goes out of scope.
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
    // sizeof counts the terminating zero, so this bounds the full ldapi socket path:
    // "/tmp/trvd.XXXXXX" is 16 characters, giving 23 of the 107 allowed.
    EXPECT_LT((*a)->folder().size() + sizeof("/ldapi"), 107u);
    first_folder = (*a)->folder();
  }
  struct stat st;
  // Both instances were destroyed at the closing brace, and stopping one removes its folder, so
  // stat must fail.
  EXPECT_NE(stat(first_folder.c_str(), &st), 0);
}

}  // namespace
