// A real Active Directory for tests: a Samba domain controller for the
// domain trevalo.test (test-samba.sh beside this header's folder), where
// creating attributeSchema objects really extends the schema.
//
// One per test program: provisioned on first use into /tmp/trvs.XXXXXX and
// served on a loopback address of its own (127.a.b.c; ports 389 and 88
// there), stopped when the program exits and, since its standard input is a
// pipe that only this process writes, also when the program dies. Its host
// name resolves through a hosts file bind-mounted over /etc/hosts in a
// private mount namespace that this process enters; the programs a test
// starts inherit it. Name test files tests/<unit>_samba_test.cc: each such
// program is one ctest test, so that its cases share the one domain.
//
//   auto dc = testdir::SambaDomain::Shared();
//   if (!testdir::SambaDomain::Unavailable().empty()) GTEST_SKIP() << ...;
//   ASSERT_TRUE(dc.ok()) << dc.status().message();
//   (*dc)->UseAsDefault();       // LDAPURI names it, as a user would set it
//   ASSERT_TRUE((*dc)->Reset().ok());   // a fresh domain again
//
// The Administrator binds over StartTLS with the password of the credentials
// file, or with GSSAPI after Kinit().
#ifndef TREVALO_TESTING_SAMBA_DOMAIN_H_
#define TREVALO_TESTING_SAMBA_DOMAIN_H_

#include <sys/types.h>

#include <string>

#include "platform/status.h"

namespace testdir {

class SambaDomain final {
 public:
  static constexpr const char* kHost = "dc1.trevalo.test";
  static constexpr const char* kRealm = "TREVALO.TEST";
  static constexpr const char* kBaseDn = "DC=trevalo,DC=test";
  static constexpr const char* kConfigurationDn = "CN=Configuration,DC=trevalo,DC=test";
  static constexpr const char* kSchemaDn = "CN=Schema,CN=Configuration,DC=trevalo,DC=test";
  static constexpr const char* kAdministratorDn = "CN=Administrator,CN=Users,DC=trevalo,DC=test";

  // Why this machine cannot run a domain controller for tests (not root,
  // Samba's programs missing), or "" when it can.
  static std::string Unavailable();

  // The program's domain controller, started (and the domain provisioned) on
  // the first call; later calls return the same one, or the same failure.
  static platform::Result<SambaDomain*> Shared();

  SambaDomain(const SambaDomain&) = delete;
  SambaDomain& operator=(const SambaDomain&) = delete;
  ~SambaDomain();

  // Stops the server, puts the just-provisioned domain back and starts it
  // again: whatever tests wrote, schema included, is gone.
  platform::Status Reset();

  // Sets LDAPURI to ldap_uri(), TREVALO_LDAP_CREDENTIALS, LDAPTLS_CACERT,
  // KRB5_CONFIG and KRB5CCNAME (a ticket cache in the folder) of this
  // process, as a user would export them.
  void UseAsDefault() const;

  // A Kerberos ticket for the Administrator in the folder's ticket cache;
  // calls UseAsDefault.
  platform::Status Kinit() const;

  const std::string& folder() const { return folder_; }
  const std::string& address() const { return address_; }
  std::string ldap_uri() const { return std::string("ldap://") + kHost + "/"; }
  // The Administrator's DN, password and "host dc1.trevalo.test"; mode 0600.
  std::string credentials_file() const { return folder_ + "/ldap-credentials"; }
  // The Administrator's password alone (ldapsearch -y), mode 0600.
  std::string password_file() const { return folder_ + "/password"; }
  std::string ca_file() const { return folder_ + "/tls/ca.pem"; }
  std::string krb5_conf() const { return folder_ + "/krb5.conf"; }
  // The running server's process id.
  pid_t server_pid() const { return server_pid_; }

 private:
  SambaDomain() = default;
  platform::Status Provision();
  platform::Status StartServer();
  void StopServer();

  std::string folder_;
  std::string address_;
  pid_t server_pid_ = -1;
  int lifeline_ = -1;  // the write end of the server's standard input
};

}  // namespace testdir

#endif  // TREVALO_TESTING_SAMBA_DOMAIN_H_
