// The Samba domain controller as other components' tests rely on it.
#include <dirent.h>
#include <ldap.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/adsi.h"
#include "platform/codepage.h"
#include "platform/ldap_user.h"
#include "testing/samba_domain.h"

namespace {

using namespace platform;
using testdir::SambaDomain;

// All cases share the one domain from Shared, so one case's writes stay visible to the next unless
// it calls Reset.
class SambaDomainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = SambaDomain::Unavailable(); !reason.empty()) GTEST_SKIP() << reason;
    auto dc = SambaDomain::Shared();
    ASSERT_TRUE(dc.ok()) << dc.status().message();
    dc_ = *dc;
    // Each case starts with the environment pointing at this domain, undoing what an earlier case
    // changed.
    dc_->UseAsDefault();
  }
  SambaDomain* dc_ = nullptr;
};

// Who the connection is bound as, by what only an authenticated user may
// read: the Administrator's account name.
std::string BoundAs() {
  LDAP* ld = nullptr;
  // LdapBindAsUser takes its server and credentials from the environment that UseAsDefault set.
  if (FAILED(LdapBindAsUser(&ld))) return "<bind failed>";
  char attribute[] = "sAMAccountName";
  char* attributes[] = {attribute, nullptr};
  LDAPMessage* result = nullptr;
  std::string name = "<not readable>";
  if (ldap_search_ext_s(ld, SambaDomain::kAdministratorDn, LDAP_SCOPE_BASE, "(objectClass=*)", attributes, 0,
                        nullptr, nullptr, nullptr, 0, &result) == LDAP_SUCCESS) {
    LDAPMessage* entry = ldap_first_entry(ld, result);
    berval** values = entry != nullptr ? ldap_get_values_len(ld, entry, attribute) : nullptr;
    // Only the first value is read; sAMAccountName holds one.
    if (values != nullptr && values[0] != nullptr) name.assign(values[0]->bv_val, values[0]->bv_len);
    ldap_value_free_len(values);
  }
  ldap_msgfree(result);
  ldap_unbind_ext_s(ld, nullptr, nullptr);
  return name;
}

// The schema master's name resolves to the server; the Administrator binds
// with the credentials file's password (over StartTLS) or with Kerberos.
TEST_F(SambaDomainTest, AdministratorByPasswordAndByKerberos) {
  ComPtr<IADs> root;
  ASSERT_EQ(ADsGetObject(u"LDAP://RootDSE", IADs::kIid, root.ReceiveVoid()), S_OK);
  ScopedVariant host;
  ASSERT_EQ(root->Get(u"dnsHostName", host.get()), S_OK);
  EXPECT_EQ(BstrToUtf8(host->bstrVal), SambaDomain::kHost);
  EXPECT_EQ(BoundAs(), "Administrator");

  // With a ticket in the cache and the credentials file pointing nowhere, the second bind can only
  // succeed through Kerberos.
  ASSERT_TRUE(dc_->Kinit().ok());
  setenv("TREVALO_LDAP_CREDENTIALS", (dc_->folder() + "/no-such-file").c_str(), 1);
  EXPECT_EQ(BoundAs(), "Administrator");
  // Puts the credentials path back for later cases that share the domain.
  dc_->UseAsDefault();
}

TEST_F(SambaDomainTest, ResetGivesAFreshDomain) {
  const std::u16string users = u"LDAP://CN=Users," + Utf8ToUtf16(SambaDomain::kBaseDn);
  auto description = [&]() {
    ComPtr<IADs> object;
    if (FAILED(ADsGetObject(users.c_str(), IADs::kIid, object.ReceiveVoid()))) return std::string("<unbound>");
    ScopedVariant value;
    if (FAILED(object->Get(u"description", value.get()))) return std::string("<absent>");
    return BstrToUtf8(value->bstrVal);
  };
  // fresh may be "<absent>" when Users has no description; the check after Reset holds either way.
  const std::string fresh = description();
  {
    ComPtr<IADs> object;
    ASSERT_EQ(ADsGetObject(users.c_str(), IADs::kIid, object.ReceiveVoid()), S_OK);
    ScopedVariant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringUtf8("written by a test");
    ASSERT_EQ(object->Put(u"description", *value.get()), S_OK);
    ASSERT_EQ(object->SetInfo(), S_OK);
  }
  EXPECT_EQ(description(), "written by a test");
  // Reset throws away the description written above, so the value read afterwards matches fresh.
  ASSERT_TRUE(dc_->Reset().ok());
  EXPECT_EQ(description(), fresh);
}

// The server ends when its input ends, and only this process writes to it:
// when this process dies, so does the server.
TEST_F(SambaDomainTest, ServerLivesOnlyAsLongAsThisProcess) {
  auto link_of = [](const std::string& path) {
    char target[256];
    // readlink does not add a terminator, so the string is built from n; targets longer than 255
    // bytes are cut off.
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
  };
  const std::string input = link_of("/proc/" + std::to_string(dc_->server_pid()) + "/fd/0");
  // Linux shows a pipe descriptor's link as "pipe:[inode]", so equal links mean the same pipe.
  ASSERT_EQ(input.rfind("pipe:", 0), 0u) << input;
  std::set<pid_t> holders;
  DIR* proc = opendir("/proc");
  ASSERT_NE(proc, nullptr);
  while (dirent* process = readdir(proc)) {
    // Names that are not process ids, such as "self", give 0 from atoi and are skipped.
    pid_t pid = static_cast<pid_t>(std::atoi(process->d_name));
    if (pid <= 0) continue;
    std::string fds = "/proc/" + std::string(process->d_name) + "/fd";
    DIR* dir = opendir(fds.c_str());
    // Processes whose descriptors cannot be read are skipped.
    if (dir == nullptr) continue;
    while (dirent* fd = readdir(dir)) {
      if (fd->d_name[0] != '.' && link_of(fds + "/" + fd->d_name) == input) holders.insert(pid);
    }
    closedir(dir);
  }
  closedir(proc);
  // The pipe should be held by exactly this process, through the write end in lifeline_, and the
  // server, through its standard input.
  EXPECT_EQ(holders, (std::set<pid_t>{getpid(), dc_->server_pid()}));
}

}  // namespace
