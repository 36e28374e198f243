// quarngadmin: the group page "Quarn Unix", the UNIX name, identifier and
// members of a group object.
#include "group_page_ids.h"
#include "page_fields.h"
#include "page_server.h"

namespace attrpages {

using namespace platform;

// clang-format off
const PageServerConstants kPageServer = {
    {0xCC901391, 0x54CC, 0x11D3, {0xB5, 0xB7, 0x00, 0x00, 0xF8, 0x71, 0x00, 0x84}},
    "Quarn GrpAdmin 1", "Quarn.GrpAdmin", "Quarn.GrpAdmin.1", "Quarn Unix", quarngadmin::kPageDialog,
};
// clang-format on

namespace {

using namespace quarngadmin;

// memberUID may hold several values: the field shows them one per line and
// keeps them unless edited; an edited field is stored as one value, its
// lines inside it.
// clang-format off
constexpr PageField kGroupname = {kGroupnameField, u"msSFUName", FieldKind::kText};
constexpr PageField kGid       = {kGidField,       u"gidNumber", FieldKind::kInteger};
constexpr PageField kMembers   = {kMembersField,   u"memberUID", FieldKind::kText};
// clang-format on

constexpr PageField kLoadOrder[] = {kGroupname, kGid, kMembers};
constexpr PageField kApplyOrder[] = {kGroupname, kMembers, kGid};

}  // namespace

void LoadPageFields(IADs* object, HWND page) {
  for (const PageField& field : kLoadOrder) LoadField(object, page, field);
}

void ApplyPageFields(IADs* object, HWND page) {
  for (const PageField& field : kApplyOrder) ApplyField(object, page, field);
  object->SetInfo();
}

}  // namespace attrpages
