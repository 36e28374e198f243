// The group page against the test directory: the name, the identifier and
// the member list, one value or several.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "group_page_ids.h"
#include "page_host.h"

namespace {

using namespace pagetest;
using namespace quarngadmin;
using Values = std::vector<std::string>;

class GroupPage : public PagesTest {};

TEST_F(GroupPage, WithoutUnixAttributesOpensEmpty) {
  std::string dn = AddEntry("Plain Group", "group", {});
  std::map<int, std::string> shown;
  ShowPages(*presenter_, kGroupPages, {Path(dn)}, [&](DialogDriver& sheet) {
    shown = Fields(sheet);
    sheet.Press(IDOK);
  });
  // An entry without the attributes opens with every field empty.
  EXPECT_EQ(shown, (std::map<int, std::string>{{kGroupnameField, ""}, {kGidField, ""}, {kMembersField, ""}}));
  // Pressing OK with empty fields writes none of the attributes.
  for (const char* attribute : {"msSFUName", "gidNumber", "memberUid"}) EXPECT_EQ(Stored(dn, attribute), Values{});
}

TEST_F(GroupPage, GidShowsAndZeroOrNoDigitsAreNotWritten) {
  std::string dn = AddEntry("Gid Group", "group", {{"gidNumber", {"500"}}});
  // "0" and "staff" both read as 0 and are skipped, leaving 500. "501" is written. The break only
  // stops the loop after that last case.
  for (const char* typed : {"0", "staff", "501"}) {
    SCOPED_TRACE(typed);
    std::string shown;
    ShowPages(*presenter_, kGroupPages, {Path(dn)}, [&](DialogDriver& sheet) {
      shown = Fields(sheet)[kGidField];
      sheet.Type(kGidField, typed);
      sheet.Press(IDOK);
    });
    EXPECT_EQ(shown, "500");
    EXPECT_EQ(Stored(dn, "gidNumber"), Values{std::string(typed) == "501" ? "501" : "500"});
    if (std::string(typed) == "501") break;
  }
}

TEST_F(GroupPage, LinesTypedIntoMembersStayInOneValue) {
  std::string dn = AddEntry("Lines Group", "group", {{"memberUid", {"old"}}});
  ShowPages(*presenter_, kGroupPages, {Path(dn)}, [&](DialogDriver& sheet) {
    sheet.Type(kGroupnameField, "lines");
    // CRLF typed into the field stays inside one stored value rather than splitting into several
    // values.
    sheet.Type(kMembersField, "alice\r\nbob");
    sheet.Press(IDOK);
  });
  EXPECT_EQ(Stored(dn, "memberUid"), Values{"alice\r\nbob"});
  EXPECT_EQ(Stored(dn, "msSFUName"), Values{"lines"});

  // Shown again as two lines; emptied, the stored value stays.
  std::string shown;
  ShowPages(*presenter_, kGroupPages, {Path(dn)}, [&](DialogDriver& sheet) {
    shown = Fields(sheet)[kMembersField];
    // Emptying a field never clears what is stored.
    sheet.Type(kMembersField, "");
    sheet.Press(IDOK);
  });
  EXPECT_EQ(shown, "alice\r\nbob");
  EXPECT_EQ(Stored(dn, "memberUid"), Values{"alice\r\nbob"});
}

TEST_F(GroupPage, SeveralMembersShowOnePerLineAndStayUnlessEdited) {
  std::string dn = AddEntry("Many Group", "group", {{"memberUid", {"ann", "ben", "cy"}}, {"gidNumber", {"600"}}});
  std::string shown;
  ShowPages(*presenter_, kGroupPages, {Path(dn)}, [&](DialogDriver& sheet) {
    shown = Fields(sheet)[kMembersField];
    // Editing the gid writes it while the unedited three-member list, which is unfaithful, keeps
    // its three values.
    sheet.Type(kGidField, "601");  // another field edited in the same apply
    sheet.Press(IDOK);
  });
  EXPECT_EQ(shown, "ann\r\nben\r\ncy");
  EXPECT_EQ(Stored(dn, "memberUid"), (Values{"ann", "ben", "cy"}));
  EXPECT_EQ(Stored(dn, "gidNumber"), Values{"601"});

  ShowPages(*presenter_, kGroupPages, {Path(dn)}, [&](DialogDriver& sheet) {
    // Once edited, the member text is written back as one value.
    sheet.Type(kMembersField, "ann\r\nben");
    sheet.Press(IDOK);
  });
  EXPECT_EQ(Stored(dn, "memberUid"), Values{"ann\r\nben"});
}

}  // namespace
