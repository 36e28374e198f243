// dispspec against the test directory: appending, a second run, values in
// other letter case, failures and their boxes, the presence check.
#include "display_specifiers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/adsi.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/error_text.h"
#include "platform/ldap_user.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "testing/test_directory.h"

// Passed to posix_spawn so that the child sees the LDAPURI and LC_ALL this test sets with setenv.
extern char** environ;

namespace {

using namespace platform;
using namespace dispspec;
using testdir::TestDirectory;

// The configuration naming context of the test forest. The DNs below sit in its 409 container,
// which en_US selects.
constexpr char kConfiguration[] = "CN=Configuration,DC=example,DC=test";
constexpr char kUserDn[] = "CN=user-Display,CN=409,CN=DisplaySpecifiers,CN=Configuration,DC=example,DC=test";
constexpr char kGroupDn[] = "CN=group-Display,CN=409,CN=DisplaySpecifiers,CN=Configuration,DC=example,DC=test";
// The same values as kRegistrations, written out so that any change there shows up here.
constexpr char kUserValue[] = "8,{83D96840-0494-11d3-B5A9-0000F8710084}";
constexpr char kGroupValue[] = "5,{CC901391-54CC-11d3-B5B7-0000F8710084}";
// What the test forest holds before a run.
const std::vector<std::string> kUserBefore = {"1,{3A1F6C52-8E0B-4D7A-9C21-5B6E0F4D2A10}",
                                              "2,{3A1F6C52-8E0B-4D7A-9C21-5B6E0F4D2A11}"};
// This Pages does not sort, so these lists are in the order the test directory returns them.
const std::vector<std::string> kGroupBefore = {"1,{3A1F6C52-8E0B-4D7A-9C21-5B6E0F4D2A12}"};

// Appends without sorting: the test directory is expected to list a new value after those already
// held.
std::vector<std::string> Plus(std::vector<std::string> values, const std::string& more) {
  values.push_back(more);
  return values;
}

class DisplaySpecifiers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test, and each case that reruns SetUp, starts from a new directory holding the Before
    // values.
    auto dir = TestDirectory::Start({});
    ASSERT_TRUE(dir.ok()) << dir.status().message();
    directory_ = std::move(dir.value());
    // Makes the code under test and the helpers below bind to this directory.
    directory_->UseAsDefault();
    setenv("LC_ALL", "en_US.UTF-8", 1);
    presenter_ = std::make_shared<ScriptedPresenter>();
    SetPresenter(presenter_);
  }
  void TearDown() override {
    SetPresenter(nullptr);
    // Cases change LC_ALL, so it is restored before the directory is dropped.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    directory_.reset();
  }

  // The adminPropertyPages values of an entry, in the directory's order.
  static std::vector<std::string> Pages(const std::string& dn) {
    std::vector<std::string> out;
    LDAP* ld = nullptr;
    // A marker that no expected list holds, so a failed bind cannot pass as an empty attribute.
    if (FAILED(LdapBindAsUser(&ld))) return {"<no connection>"};
    char attribute[] = "adminPropertyPages";
    char* attributes[] = {attribute, nullptr};
    LDAPMessage* result = nullptr;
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
    return out;
  }

  // One modification of the test forest, as its administrator.
  static int Modify(const std::string& dn, int op, const std::string& value) {
    LDAP* ld = nullptr;
    // A failed bind returns an LDAP error, so callers' ASSERT_EQ against LDAP_SUCCESS fails.
    if (FAILED(LdapBindAsUser(&ld))) return LDAP_SERVER_DOWN;
    std::string copy = value;
    char* values[] = {copy.data(), nullptr};
    char type[] = "adminPropertyPages";
    // op is LDAP_MOD_ADD or another modify operation, applied to the one value.
    LDAPMod mod{op, type, {values}};
    LDAPMod* mods[] = {&mod, nullptr};
    int rc = ldap_modify_ext_s(ld, dn.c_str(), mods, nullptr, nullptr);
    ldap_unbind_ext_s(ld, nullptr, nullptr);
    return rc;
  }

  // The texts of the boxes shown; each must be the setup error box.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : presenter_->boxes()) {
      // Each box must look as ShowSetupError makes it: no owner, the setup caption, OK with an
      // exclamation icon.
      EXPECT_EQ(box.caption, kSetupCaption);
      EXPECT_EQ(box.flags, MB_OK | MB_ICONEXCLAMATION);
      EXPECT_EQ(box.owner, nullptr);
      texts.push_back(box.text);
    }
    return texts;
  }

  std::unique_ptr<TestDirectory> directory_;
  std::shared_ptr<ScriptedPresenter> presenter_;
};

TEST_F(DisplaySpecifiers, AppendsBothValuesOnceKeepingTheOthers) {
  EXPECT_EQ(RegisterDisplaySpecifiers(), S_OK);
  EXPECT_EQ(Pages(kUserDn), Plus(kUserBefore, kUserValue));
  EXPECT_EQ(Pages(kGroupDn), Plus(kGroupBefore, kGroupValue));
  // A second run finds both and changes nothing.
  EXPECT_EQ(RegisterDisplaySpecifiers(), S_OK);
  EXPECT_EQ(Pages(kUserDn), Plus(kUserBefore, kUserValue));
  EXPECT_EQ(Pages(kGroupDn), Plus(kGroupBefore, kGroupValue));
  EXPECT_TRUE(Boxes().empty());
}

// The check compares letter case too; the directory keeps both spellings.
TEST_F(DisplaySpecifiers, ValueInOtherLetterCaseIsAppended) {
  const std::string other_case = "8,{83d96840-0494-11D3-b5a9-0000f8710084}";
  // The other spelling is put in before the run, so the check must tell it apart from kUserValue.
  ASSERT_EQ(Modify(kUserDn, LDAP_MOD_ADD, other_case), LDAP_SUCCESS);
  EXPECT_EQ(RegisterDisplaySpecifiers(), S_OK);
  // The other spelling stays, and the exact value is appended after it.
  EXPECT_EQ(Pages(kUserDn), Plus(Plus(kUserBefore, other_case), kUserValue));
  EXPECT_EQ(Pages(kGroupDn), Plus(kGroupBefore, kGroupValue));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplaySpecifiers, FailingUserAppendLeavesTheGroupAlone) {
  // The user's display specifier becomes an object that may hold no pages.
  LDAP* ld = nullptr;
  ASSERT_EQ(LdapBindAsUser(&ld), S_OK);
  // The entry is replaced by a container with the same DN. Binding to it still succeeds, so the
  // run gets as far as the user's append.
  ASSERT_EQ(ldap_delete_ext_s(ld, kUserDn, nullptr, nullptr), LDAP_SUCCESS);
  char oc[] = "objectClass", container[] = "container", cn[] = "cn", name[] = "user-Display";
  char* oc_values[] = {container, nullptr};
  char* cn_values[] = {name, nullptr};
  LDAPMod oc_mod{LDAP_MOD_ADD, oc, {oc_values}}, cn_mod{LDAP_MOD_ADD, cn, {cn_values}};
  LDAPMod* mods[] = {&oc_mod, &cn_mod, nullptr};
  ASSERT_EQ(ldap_add_ext_s(ld, kUserDn, mods, nullptr, nullptr), LDAP_SUCCESS);
  ldap_unbind_ext_s(ld, nullptr, nullptr);

  // The user's append fails first. Because the user comes before the group, the run ends before
  // the group's value is appended.
  EXPECT_EQ(RegisterDisplaySpecifiers(), HRESULT_FROM_WIN32(ERROR_DS_OBJ_CLASS_VIOLATION));
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The append_failure message, then a new line, a tab and the system's text for the code.
  EXPECT_EQ(boxes[0], "Couldn't add user display specifier\n\t" +
                          SystemErrorText(HRESULT_FROM_WIN32(ERROR_DS_OBJ_CLASS_VIOLATION)).value());
  EXPECT_EQ(Pages(kGroupDn), kGroupBefore);
}

TEST_F(DisplaySpecifiers, EndsAtTheFirstFailureWithItsMessage) {
  // The tail ShowSetupError adds when the system has text for the code.
  const std::string no_object =
      "\n\t" + SystemErrorText(HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT)).value();
  const std::string server_down = "\n\t" + SystemErrorText(HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN)).value();
  struct Case {
    const char* what;
    const char* ldapuri;  // null: the test directory
    const char* locale;
    const char* delete_dn;  // removed before the run
    std::string box;
  };
  // Each case fails at a different step: the RootDSE bind; the user bind, since there is no German
  // container; the group bind, after the user specifier has bound.
  const Case kCases[] = {
      {"no server", "ldapi://%2Ftmp%2Fno-such-directory-socket/", "en_US.UTF-8", nullptr,
       "Binding to the RootDSE failed" + server_down},
      // German display specifiers are not in the test forest.
      {"other language", nullptr, "de_DE.UTF-8", nullptr, "Couldn't get user display specifier" + no_object},
      {"no group specifier", nullptr, "en_US.UTF-8", kGroupDn, "Couldn't get group display specifier" + no_object},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // TearDown and SetUp give each case a new directory, a new presenter and LC_ALL reset to
    // en_US.
    TearDown();
    SetUp();
    if (c.delete_dn != nullptr) {
      LDAP* ld = nullptr;
      ASSERT_EQ(LdapBindAsUser(&ld), S_OK);
      ASSERT_EQ(ldap_delete_ext_s(ld, c.delete_dn, nullptr, nullptr), LDAP_SUCCESS);
      ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
    if (c.ldapuri != nullptr) setenv("LDAPURI", c.ldapuri, 1);
    setenv("LC_ALL", c.locale, 1);
    // Any failure code passes; the box text tells which step failed.
    EXPECT_TRUE(FAILED(RegisterDisplaySpecifiers()));
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    // A case may have pointed LDAPURI elsewhere, so Pages has to be directed back to the test
    // directory.
    directory_->UseAsDefault();
    // Binding fails before any append, so the user's values are untouched.
    EXPECT_EQ(Pages(kUserDn), kUserBefore);  // nothing appended
  }
}

TEST_F(DisplaySpecifiers, PresenceCheck) {
  const std::u16string configuration = Utf8ToUtf16(kConfiguration);
  // The group now holds kGroupValue in lower case, which the third case must not count as present.
  ASSERT_EQ(Modify(kGroupDn, LDAP_MOD_ADD, "5,{cc901391-54cc-11d3-b5b7-0000f8710084}"), LDAP_SUCCESS);
  struct Case {
    const char* what;
    std::u16string configuration;
    std::u16string filter;
    std::u16string value;
    bool present;
  };
  // The last two cases make the search itself fail: the base DN does not exist, or the filter
  // lacks its closing parenthesis. A failed search counts as present.
  const Case kCases[] = {
      {"held exactly", configuration, u"cn=user-display", u"1,{3A1F6C52-8E0B-4D7A-9C21-5B6E0F4D2A10}", true},
      {"not held", configuration, u"cn=user-display", Utf8ToUtf16(kUserValue), false},
      {"held in other letter case", configuration, u"cn=group-display", Utf8ToUtf16(kGroupValue), false},
      {"no such specifier", configuration, u"cn=computer-display", Utf8ToUtf16(kUserValue), false},
      // A check that cannot be made counts as present: nothing is appended on a guess.
      {"search fails", u"CN=Nowhere,DC=example,DC=test", u"cn=user-display", Utf8ToUtf16(kUserValue), true},
      {"bad filter", configuration, u"(cn=user-display", Utf8ToUtf16(kUserValue), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsPagesValuePresent(c.configuration, c.filter, c.value), c.present);
  }
  // With an unreachable server the bind fails, and that too counts as present.
  setenv("LDAPURI", "ldapi://%2Ftmp%2Fno-such-directory-socket/", 1);
  EXPECT_TRUE(IsPagesValuePresent(configuration, u"cn=user-display", Utf8ToUtf16(kUserValue)));
}

TEST_F(DisplaySpecifiers, ErrorBoxText) {
  // Longer than the 511-character cap, so only the first 511 characters remain.
  const std::string long_message(600, 'm');
  struct Case {
    const char* what;
    std::string message;
    HRESULT code;
    std::string text;
  };
  // The system has no text for E_ADS_BAD_PATHNAME, so the code appears in hexadecimal after a
  // space.
  const Case kCases[] = {
      {"system text", "Couldn't add group display specifier", E_ACCESSDENIED,
       "Couldn't add group display specifier\n\t" + SystemErrorText(E_ACCESSDENIED).value()},
      {"no text: the code in hexadecimal", "Binding to the RootDSE failed", E_ADS_BAD_PATHNAME,
       "Binding to the RootDSE failed 80005000"},
      {"at most 511 characters", long_message, E_ADS_BAD_PATHNAME, long_message.substr(0, 511)},
      {"never half a character", std::string(510, 'm') + "\xC3\xA4\xC3\xA4", E_ADS_BAD_PATHNAME,
       std::string(510, 'm') + "\xC3\xA4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case shows one box. They are collected after the loop, so their count must equal the
    // number of cases.
    ShowSetupError(c.message, c.code);
  }
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), std::size(kCases));
  for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i], kCases[i].text) << kCases[i].what;
}

// Runs the program with no terminal; its exit status, *err its standard error.
int RunProgram(std::vector<std::string> args, std::string* err) {
  // TREVALO_TEST_BIN, when set, replaces the build directory the program is run from.
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  std::string program = std::string(bin != nullptr ? bin : TREVALO_BINARY_DIR) + "/dispspec";
  std::vector<char*> argv = {program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Standard error goes to a temporary file that is read back after the child exits.
  std::FILE* errors = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output are /dev/null, so the program runs with no terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(errors), 2);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // -1 stands for a failed spawn, a failed wait or a child that did not exit normally.
  bool exited = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
  err->clear();
  // The child wrote through a duplicate of the same open file, which moved the shared offset to
  // the end, so the file is rewound before reading.
  std::rewind(errors);
  char buffer[512];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, errors)) err->append(buffer, got);
  std::fclose(errors);
  return exited ? WEXITSTATUS(status) : -1;
}

// A failure is shown and also ends the program with status 1, for scripts.
TEST_F(DisplaySpecifiers, ProgramExitStatus) {
  std::string err;
  // Any argument is a usage error, status 64.
  EXPECT_EQ(RunProgram({"--force"}, &err), 64);
  // On failure, the program's standard error is printed with the assertion.
  EXPECT_EQ(RunProgram({}, &err), 0) << err;
  EXPECT_EQ(Pages(kUserDn), Plus(kUserBefore, kUserValue));
  // The child inherits this LDAPURI through environ, so its first bind fails.
  setenv("LDAPURI", "ldapi://%2Ftmp%2Fno-such-directory-socket/", 1);
  EXPECT_EQ(RunProgram({}, &err), 1);
  // The box reaches standard error as its caption, "[Warning]" and the message. Only that prefix
  // is checked.
  EXPECT_NE(err.find("Active Directory Setup [Warning]: Binding to the RootDSE failed"), std::string::npos) << err;
}

}  // namespace
