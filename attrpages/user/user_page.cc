// quarnadmin: the user page "Quarn Unix", six UNIX account attributes of a
// user object.
#include "page_fields.h"
#include "page_server.h"
#include "user_page_ids.h"

namespace attrpages {

using namespace platform;

// clang-format off
const PageServerConstants kPageServer = {
    {0x83D96840, 0x0494, 0x11D3, {0xB5, 0xA9, 0x00, 0x00, 0xF8, 0x71, 0x00, 0x84}},
    "Quarn Admin 1", "Quarn.Admin", "Quarn.Admin.1", "Quarn Unix", quarnadmin::kPageDialog,
};
// clang-format on

namespace {

using namespace quarnadmin;

// clang-format off
constexpr PageField kUsername = {kUsernameField, u"uid",                FieldKind::kText};
constexpr PageField kUid      = {kUidField,      u"uidNumber",          FieldKind::kInteger};
constexpr PageField kGid      = {kGidField,      u"gidNumber",          FieldKind::kInteger};
constexpr PageField kComment  = {kCommentField,  u"gecos",              FieldKind::kText};
constexpr PageField kHome     = {kHomeField,     u"msSFUHomeDirectory", FieldKind::kText};
constexpr PageField kShell    = {kShellField,    u"loginShell",         FieldKind::kText};
// clang-format on

constexpr PageField kLoadOrder[] = {kUsername, kUid, kGid, kComment, kHome, kShell};
// The text fields first, then the numbers.
constexpr PageField kApplyOrder[] = {kUsername, kComment, kHome, kShell, kUid, kGid};

}  // namespace

void LoadPageFields(IADs* object, HWND page) {
  for (const PageField& field : kLoadOrder) LoadField(object, page, field);
}

void ApplyPageFields(IADs* object, HWND page) {
  for (const PageField& field : kApplyOrder) ApplyField(object, page, field);
  // One modification: when the directory refuses any of it, none is stored.
  object->SetInfo();
}

}  // namespace attrpages
