// A throw-away slapd laid out like an Active Directory forest, for tests of
// any component. Each instance lives in its own /tmp/trvd.XXXXXX folder and
// is stopped by its own process id when the object goes away.
//
//   auto dir = testdir::TestDirectory::Start({});
//   ASSERT_TRUE(dir.ok()) << dir.status().message();
//   (*dir)->UseAsDefault();   // LDAPURI now names its ldapi socket
//
// The user running the test is the directory's administrator: SASL EXTERNAL
// on the socket, or over TCP a simple bind with the password of the
// instance's credentials file after StartTLS with a certificate from the
// instance's own authority. The forest: DC=example,DC=test with its
// configuration and schema containers (see forest.ldif.in beside this
// header's folder).
#ifndef TREVALO_TESTING_TEST_DIRECTORY_H_
#define TREVALO_TESTING_TEST_DIRECTORY_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace testdir {

class TestDirectory final {
 public:
  struct Options {
    // Modifications of the root DSE (schemaUpdateNow) succeed instead of
    // being refused with unwilling to perform.
    bool rootdse_writable = false;
    // Values of allowedChildClassesEffective on the schema container; empty
    // keeps the default (attributeSchema, classSchema, container).
    std::vector<std::string> allowed_child_classes;
    // dNSHostName of the schema master; empty: the server name that reaches
    // this instance over TCP («127.0.0.1:port», server()).
    std::string dns_host_name;
  };

  static constexpr const char* kBaseDn = "DC=example,DC=test";
  static constexpr const char* kSchemaDn = "CN=Schema,CN=Configuration,DC=example,DC=test";

  // Starts an instance; fails with the helper script's message.
  static platform::Result<std::unique_ptr<TestDirectory>> Start(const Options& options);

  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;
  ~TestDirectory();

  // Sets LDAPURI of this process to ldapi_uri(), TREVALO_LDAP_CREDENTIALS
  // to credentials_file() and LDAPTLS_CACERT to ca_file(), as a user would
  // export them.
  void UseAsDefault() const;

  const std::string& folder() const { return folder_; }
  const std::string& ldapi_uri() const { return ldapi_uri_; }
  const std::string& tcp_uri() const { return tcp_uri_; }
  // The schema master's dNSHostName; by default the server part of an
  // LDAP:// path that reaches this instance.
  const std::string& server() const { return server_; }
  // The administrator's DN, password and "host 127.0.0.1"; mode 0600.
  const std::string& credentials_file() const { return credentials_file_; }
  // The certificate of the authority that signed the server's certificate.
  const std::string& ca_file() const { return ca_file_; }

 private:
  TestDirectory() = default;
  std::string folder_;
  std::string ldapi_uri_;
  std::string tcp_uri_;
  std::string server_;
  std::string credentials_file_;
  std::string ca_file_;
};

}  // namespace testdir

#endif  // TREVALO_TESTING_TEST_DIRECTORY_H_
