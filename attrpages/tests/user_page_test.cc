// The user page against the test directory: what it shows, what an apply
// writes, and what it leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_host.h"
#include "user_page_ids.h"

namespace {

using namespace pagetest;
using namespace quarnadmin;
using Values = std::vector<std::string>;

// The six directory attributes the user page maps, used to check that an apply on an empty entry
// writes none of them.
constexpr const char* kAttributes[] = {"uid", "uidNumber", "gidNumber", "gecos", "msSFUHomeDirectory", "loginShell"};

class UserPage : public PagesTest {};

// An entry without UNIX attributes: every field opens empty and an OK apply stores nothing, so
// empty fields are never written as values.
TEST_F(UserPage, WithoutUnixAttributesOpensEmptyAndOkWritesNothing) {
  std::string dn = AddEntry("Plain User", "user", {{"sAMAccountName", {"plain"}}});
  std::map<int, std::string> shown;
  // Receives the sheet's outcome; after IDOK it holds 1, meaning applied.
  intptr_t result = 0;
  EXPECT_EQ(ShowPages(*presenter_, kUserPages, {Path(dn)},
                      [&](DialogDriver& sheet) {
                        shown = Fields(sheet);
                        // Only the one page is added for a user object.
                        EXPECT_EQ(sheet.Snapshot().pages, std::vector<std::string>{"Quarn Unix"});
                        sheet.Press(IDOK);
                      },
                      &result),
            S_OK);
  EXPECT_EQ(shown, (std::map<int, std::string>{{kUsernameField, ""}, {kUidField, ""}, {kGidField, ""},
                                               {kCommentField, ""}, {kHomeField, ""}, {kShellField, ""}}));
  EXPECT_EQ(result, 1);  // applied
  for (const char* attribute : kAttributes) EXPECT_EQ(Stored(dn, attribute), Values{}) << attribute;
}

// Stored values fill their fields; the home field opens empty because the entry has no home
// directory.
TEST_F(UserPage, StoredValuesShowAndEveryNonEmptyFieldIsWrittenBack) {
  std::string dn = AddEntry("Stored User", "user",
                            {{"uid", {"stored"}}, {"uidNumber", {"1000"}}, {"gidNumber", {"100"}},
                             {"gecos", {"Stored User"}}, {"loginShell", {"/bin/bash"}}});
  std::map<int, std::string> shown;
  ShowPages(*presenter_, kUserPages, {Path(dn)}, [&](DialogDriver& sheet) {
    shown = Fields(sheet);
    // Commas, parentheses, a semicolon and a hash are stored verbatim, with no escaping.
    sheet.Type(kCommentField, "Stored, User (2nd floor); room #4");
    // Emptying a field does not clear the stored attribute.
    sheet.Type(kShellField, "");  // emptied: the stored shell stays
    sheet.Type(kHomeField, "/home/stored");
    sheet.Press(IDOK);
  });
  EXPECT_EQ(shown, (std::map<int, std::string>{{kUsernameField, "stored"}, {kUidField, "1000"}, {kGidField, "100"},
                                               {kCommentField, "Stored User"}, {kHomeField, ""},
                                               {kShellField, "/bin/bash"}}));
  EXPECT_EQ(Stored(dn, "uid"), Values{"stored"});
  EXPECT_EQ(Stored(dn, "uidNumber"), Values{"1000"});
  EXPECT_EQ(Stored(dn, "gecos"), Values{"Stored, User (2nd floor); room #4"});
  EXPECT_EQ(Stored(dn, "msSFUHomeDirectory"), Values{"/home/stored"});
  EXPECT_EQ(Stored(dn, "loginShell"), Values{"/bin/bash"});
}

// The uid field is read as atol reads it: leading spaces and a plus sign are skipped and reading
// stops at the first non-digit, so " 42abc" gives 42. A result of 0, which includes text with no
// digits, is not written. Values the directory refuses make it reject the whole apply, so the
// shell typed alongside stays "/bin/sh".
TEST_F(UserPage, NumbersAreReadAsAtolReadsThem) {
  struct Case {
    const char* typed;
    const char* stored_after;  // uidNumber after the apply
    const char* shell_after;   // the shell typed in the same apply is stored with it, or not at all
  };
  const Case kCases[] = {
      {" 42abc", "42", "/bin/zsh"},
      {"+17", "17", "/bin/zsh"},
      {"0", "1000", "/bin/zsh"},    // 0 is not written
      {"abc", "1000", "/bin/zsh"},  // no digits read as 0
      // Handed to the directory, which refuses it by range: nothing of
      // this apply is stored.
      {"-7", "1000", "/bin/sh"},
      {"99999999999", "1000", "/bin/sh"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    // A fresh entry for each case, so one case's apply cannot affect the next.
    std::string dn = AddEntry("Number User", "user", {{"uidNumber", {"1000"}}, {"loginShell", {"/bin/sh"}}});
    ShowPages(*presenter_, kUserPages, {Path(dn)}, [&](DialogDriver& sheet) {
      sheet.Type(kUidField, c.typed);
      sheet.Type(kShellField, "/bin/zsh");
      sheet.Press(IDOK);
    });
    EXPECT_EQ(Stored(dn, "uidNumber"), Values{c.stored_after});
    EXPECT_EQ(Stored(dn, "loginShell"), Values{c.shell_after});
  }
}

// Values a field cannot hold faithfully are shown approximately but left as stored, even after
// Apply and OK, as long as the field is not edited.
TEST_F(UserPage, ValuesThePageCannotShowStayUnlessEdited) {
  const std::string kLong = "/home/" + std::string(300, 'x');
  const std::string kWide = "J\xC3\xB6rg \xE2\x98\x83 M\xC3\xBCller";  // a snowman CP1252 lacks
  std::string dn = AddEntry("Wide User", "user",
                            {{"gecos", {kWide}}, {"msSFUHomeDirectory", {kLong}}, {"uid", {"wide", "wide2"}}});
  std::map<int, std::string> shown;
  ShowPages(*presenter_, kUserPages, {Path(dn)}, [&](DialogDriver& sheet) {
    shown = Fields(sheet);
    sheet.Press(ID_APPLY_NOW);
    sheet.Press(IDOK);
  });
  // The character that CP1252 lacks is shown as '?'; the others come through.
  EXPECT_EQ(shown[kCommentField], "J\xF6rg ? M\xFCller");
  EXPECT_EQ(shown[kHomeField], kLong);
  // The two uid values are shown on one line each, joined by CRLF.
  EXPECT_EQ(shown[kUsernameField], "wide\r\nwide2");
  EXPECT_EQ(Stored(dn, "gecos"), Values{kWide});
  EXPECT_EQ(Stored(dn, "msSFUHomeDirectory"), Values{kLong});
  EXPECT_EQ(Stored(dn, "uid"), (Values{"wide", "wide2"}));

  // Edited, they are written as the field holds them.
  ShowPages(*presenter_, kUserPages, {Path(dn)}, [&](DialogDriver& sheet) {
    sheet.Type(kCommentField, "J\xF6rg M\xFCller");
    sheet.Type(kUsernameField, "joerg");
    sheet.Press(IDOK);
  });
  // Once edited, the comment text is stored as UTF-8 and uid becomes a single value; the untouched
  // long home directory stays as it was.
  EXPECT_EQ(Stored(dn, "gecos"), Values{"J\xC3\xB6rg M\xC3\xBCller"});
  EXPECT_EQ(Stored(dn, "uid"), Values{"joerg"});
  EXPECT_EQ(Stored(dn, "msSFUHomeDirectory"), Values{kLong});
}

// How the selected path decides whether a page is added and which object it shows.
TEST_F(UserPage, SelectionPathsAndProviders) {
  std::string dn = AddEntry("Path User", "user", {{"loginShell", {"/bin/ksh"}}});
  std::string other = AddEntry("Other User", "user", {{"loginShell", {"/bin/csh"}}});
  struct Case {
    const char* what;
    std::vector<std::u16string> selection;
    HRESULT added;
    const char* shell;  // what the page shows; null: no page
  };
  const Case kCases[] = {
      // The server part names no host that exists: only a bind without it works.
      {"server part dropped", {Path("nosuchhost.invalid/" + dn)}, S_OK, "/bin/ksh"},
      {"no server part", {Path(dn)}, S_OK, "/bin/ksh"},
      {"the first of several", {Path(other), Path(dn)}, S_OK, "/bin/csh"},
      {"another provider", {Utf8ToUtf16("WinNT://example/" + dn)}, S_FALSE, nullptr},
      {"prefix in other letter case", {Utf8ToUtf16("ldap://" + dn)}, S_FALSE, nullptr},
      {"an object that is not there", {Path("CN=Nobody," + std::string(kUsers))}, S_OK, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Stays "no page" when the callback does not run.
    std::string shell = "no page";
    intptr_t result = 0;
    EXPECT_EQ(ShowPages(*presenter_, kUserPages, c.selection,
                        [&](DialogDriver& sheet) {
                          shell = Fields(sheet)[kShellField];
                          // Cancelling, so none of these cases writes to the directory.
                          sheet.Press(IDCANCEL);
                        },
                        &result),
              c.added);
    EXPECT_EQ(shell, c.shell != nullptr ? c.shell : "no page");
  }
}

}  // namespace
