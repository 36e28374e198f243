// The user and group pages against a real Active Directory (a Samba domain
// controller), whose schema holds the RFC 2307 attributes from the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "group_page_ids.h"
#include "page_host.h"
#include "testing/samba_domain.h"
#include "user_page_ids.h"

namespace {

using namespace pagetest;
using testdir::SambaDomain;
using Values = std::vector<std::string>;

class PagesOnSamba : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a domain controller the suite setup does nothing, and SetUp then skips each test.
    if (!SambaDomain::Unavailable().empty()) return;
    auto dc = SambaDomain::Shared();
    ASSERT_TRUE(dc.ok()) << dc.status().message();
    ASSERT_TRUE((*dc)->Reset().ok());
    (*dc)->UseAsDefault();
    // Redirects AddEntry to the domain's users container.
    UsersDn() = std::string("CN=Users,") + SambaDomain::kBaseDn;
    // Registration writes keys under HKEY_CLASSES_ROOT, so it is repeated here for this suite.
    ASSERT_EQ(RegisterServerLibrary(QUARNADMIN_FILE), S_OK);
    ASSERT_EQ(RegisterServerLibrary(QUARNGADMIN_FILE), S_OK);
  }
  void SetUp() override {
    if (std::string reason = SambaDomain::Unavailable(); !reason.empty()) GTEST_SKIP() << reason;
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
  std::shared_ptr<ScriptedPresenter> presenter_;
};

TEST_F(PagesOnSamba, UserPageShowsReadsNumbersAndKeepsWhatIsEmptied) {
  using namespace quarnadmin;
  std::string plain = AddEntry("Plain Sam", "user", {});
  std::map<int, std::string> shown;
  ShowPages(*presenter_, kUserPages, {Path(plain)}, [&](DialogDriver& sheet) {
    shown = Fields(sheet);
    sheet.Press(IDOK);
  });
  EXPECT_EQ(shown, (std::map<int, std::string>{{kUsernameField, ""}, {kUidField, ""}, {kGidField, ""},
                                               {kCommentField, ""}, {kHomeField, ""}, {kShellField, ""}}));
  // Empty fields leave every attribute unwritten, even on a schema that has them.
  for (const char* attribute : {"uid", "uidNumber", "gidNumber", "gecos", "loginShell"})
    EXPECT_EQ(Stored(plain, attribute), Values{}) << attribute;

  std::string dn = AddEntry("Number Sam", "user", {{"uidNumber", {"1000"}}, {"loginShell", {"/bin/sh"}}});
  struct Case {
    const char* typed;
    const char* stored_after;
  };
  // " 42abc" reads as 42 because leading space is skipped and reading stops at 'a'. "0" and "abc"
  // read as 0 and are not written, so 42 stays.
  const Case kCases[] = {{" 42abc", "42"}, {"0", "42"}, {"abc", "42"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    ShowPages(*presenter_, kUserPages, {Path(dn)}, [&](DialogDriver& sheet) {
      shown = Fields(sheet);
      sheet.Type(kUidField, c.typed);
      // Emptying the shell field must keep "/bin/sh" on every pass.
      sheet.Type(kShellField, "");
      sheet.Press(IDOK);
    });
    EXPECT_EQ(Stored(dn, "uidNumber"), Values{c.stored_after});
    EXPECT_EQ(Stored(dn, "loginShell"), Values{"/bin/sh"});
  }
  // The fields captured on the last pass show the 42 that the first case stored.
  EXPECT_EQ(shown[kUidField], "42");
}

TEST_F(PagesOnSamba, GroupMembersOneValueOrSeveral) {
  using namespace quarngadmin;
  std::string dn = AddEntry("Sam Crew", "group", {{"memberUid", {"ann", "ben"}}, {"gidNumber", {"500"}}});
  std::map<int, std::string> shown;
  ShowPages(*presenter_, kGroupPages, {Path(dn)}, [&](DialogDriver& sheet) {
    shown = Fields(sheet);
    sheet.Press(IDOK);
  });
  EXPECT_EQ(shown[kGidField], "500");
  // Two stored values show as two lines and, left unedited, are not rewritten.
  EXPECT_EQ(shown[kMembersField], "ann\r\nben");
  EXPECT_EQ(Stored(dn, "memberUid"), (Values{"ann", "ben"}));

  ShowPages(*presenter_, kGroupPages, {Path(dn)}, [&](DialogDriver& sheet) {
    sheet.Type(kMembersField, "alice\r\nbob");
    sheet.Press(IDOK);
  });
  // Edited member text replaces the two values with a single value.
  EXPECT_EQ(Stored(dn, "memberUid"), Values{"alice\r\nbob"});
}

}  // namespace
