// quarn-props against a real Active Directory (a Samba domain controller):
// the schema extended by schemaext, the pages registered by dispspec, a
// user's and a group's UNIX attributes set through the pages and read back
// with ldapsearch.
#include <ldap.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "display_specifiers.h"
#include "platform/error_codes.h"
#include "platform/ldap_user.h"
#include "platform/presenter.h"
#include "platform/registry.h"
#include "props_commands.h"
#include "schema_run.h"
#include "testing/samba_domain.h"

namespace {

using namespace platform;
using testdir::SambaDomain;

const std::string kUser = std::string("CN=Pat Unix,CN=Users,") + SambaDomain::kBaseDn;
const std::string kGroup = std::string("CN=Unix Crew,CN=Users,") + SambaDomain::kBaseDn;

// Adds an entry of one class with its cn only.
void AddEntry(const std::string& dn, const std::string& cn, const char* object_class) {
  LDAP* ld = nullptr;
  ASSERT_EQ(LdapBindAsUser(&ld), S_OK);
  char* classes[] = {const_cast<char*>(object_class), nullptr};
  char* names[] = {const_cast<char*>(cn.c_str()), nullptr};
  LDAPMod class_mod{LDAP_MOD_ADD, const_cast<char*>("objectClass"), {classes}};
  LDAPMod cn_mod{LDAP_MOD_ADD, const_cast<char*>("cn"), {names}};
  LDAPMod* mods[] = {&class_mod, &cn_mod, nullptr};
  EXPECT_EQ(ldap_add_ext_s(ld, dn.c_str(), mods, nullptr, nullptr), LDAP_SUCCESS) << dn;
  ldap_unbind_ext_s(ld, nullptr, nullptr);
}

// What the ldapsearch program prints for the entry's attributes.
std::string LdapSearch(const SambaDomain& dc, const std::string& dn, const std::string& attributes) {
  std::string command = "ldapsearch -LLL -o ldif-wrap=no -ZZ -x -H " + dc.ldap_uri() + " -D '" +
                        SambaDomain::kAdministratorDn + "' -y '" + dc.password_file() + "' -b '" + dn +
                        "' -s base " + attributes + " 2>&1";
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

TEST(QuarnPropsOnSamba, SetsUnixAttributesThatLdapsearchReadsBack) {
  if (std::string reason = SambaDomain::Unavailable(); !reason.empty()) GTEST_SKIP() << reason;
  auto dc = SambaDomain::Shared();
  ASSERT_TRUE(dc.ok()) << dc.status().message();
  ASSERT_TRUE((*dc)->Reset().ok());
  (*dc)->UseAsDefault();
  auto presenter = std::make_shared<ScriptedPresenter>();
  presenter->CloseUnscripted(true);
  SetPresenter(presenter);

  // The schema master allows updates (its store: the remote machine's store
  // named after it); schemaext extends the schema.
  const std::string local = std::getenv("TREVALO_REGISTRY");
  const std::string store = std::string(std::getenv("TREVALO_REGISTRY_HOSTS")) + "/" + SambaDomain::kHost + ".db";
  setenv("TREVALO_REGISTRY", store.c_str(), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\NTDS\\Parameters",
                         KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  uint32_t one = 1;
  ASSERT_EQ(RegSetValue(key, "Schema Update Allowed", REG_DWORD, reinterpret_cast<uint8_t*>(&one), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  setenv("TREVALO_REGISTRY", local.c_str(), 1);
  std::FILE* discard = std::fopen("/dev/null", "w");
  schemaext::SetConsoleStream(discard);
  schemaext::RunSchemaExtension({-1});
  schemaext::SetConsoleStream(nullptr);
  std::fclose(discard);
  ASSERT_EQ(dispspec::RegisterDisplaySpecifiers(), S_OK);
  ASSERT_TRUE(quarnprops::RegisterServers(false).ok());

  AddEntry(kUser, "Pat Unix", "user");
  std::vector<quarnprops::FieldValue> shown;
  Status status = quarnprops::SetFields(
      "LDAP://" + kUser, {{"Username", "pat"}, {"Uid", "1000"}, {"Gid", "100"}, {"Shell", "/bin/zsh"},
                          {"User comment", "Pat Unix, room 4"}},
      &shown);
  EXPECT_TRUE(status.ok()) << status.message();
  std::string user = LdapSearch(**dc, kUser, "uid uidNumber gidNumber loginShell gecos");
  for (const char* line : {"uid: pat\n", "uidNumber: 1000\n", "gidNumber: 100\n", "loginShell: /bin/zsh\n",
                           "gecos: Pat Unix, room 4\n"})
    EXPECT_NE(user.find(line), std::string::npos) << line << "in:\n" << user;

  // The page hands -7 to the directory as it is. This domain's uidNumber,
  // there before schemaext, has no range (unlike the test directory's), so
  // the directory takes it.
  status = quarnprops::SetFields("LDAP://" + kUser, {{"Uid", "-7"}, {"Shell", "/bin/sh"}}, &shown);
  EXPECT_TRUE(status.ok()) << status.message();
  user = LdapSearch(**dc, kUser, "uidNumber loginShell");
  EXPECT_NE(user.find("uidNumber: -7\n"), std::string::npos) << user;
  EXPECT_NE(user.find("loginShell: /bin/sh\n"), std::string::npos) << user;

  AddEntry(kGroup, "Unix Crew", "group");
  status = quarnprops::SetFields("LDAP://" + kGroup, {{"Gid", "600"}, {"Group members", "pat\r\nsam"}}, &shown);
  EXPECT_TRUE(status.ok()) << status.message();
  std::string group = LdapSearch(**dc, kGroup, "gidNumber memberUid");
  EXPECT_NE(group.find("gidNumber: 600\n"), std::string::npos) << group;
  EXPECT_NE(group.find("memberUid:: cGF0DQpzYW0=\n"), std::string::npos) << group;  // "pat\r\nsam"
  SetPresenter(nullptr);
}

}  // namespace
