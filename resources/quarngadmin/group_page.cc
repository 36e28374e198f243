// quarngadmin's resources: the group page's dialog, exported from the
// server's own library, where the page's description finds it by number.
#include "group_page_ids.h"
#include "platform/resources.h"

namespace {

using namespace platform;
using namespace quarngadmin;

// clang-format off
constexpr ControlTemplate kControls[] = {
    GroupBox("Unix Group Attributes", 7, 7, 247, 130),
    Label("Groupname:", 16, 25, 58, 8),
    Label("Gid:", 16, 42, 58, 8),
    Label("Group members:", 16, 60, 58, 8),
    Edit(kGroupnameField, 103, 23, 139, 12),
    Edit(kGidField, 103, 40, 139, 12),
    Edit(kMembersField, 103, 58, 139, 70, ES_MULTILINE | WS_VSCROLL | WS_BORDER | WS_TABSTOP),
    Label("Unix specific attributes associated with the current group. If left blank, no unix attributes are "
          "associated with this group.\n\nThe groupname may be the same as the Windows groupname, or it may be "
          "different due to Unix username length restrictions.", 15, 158, 231, 49),
    GroupBox("Description", 7, 145, 247, 70),
};
// clang-format on

constexpr DialogTemplate kDialogs[] = {Dialog(kPageDialog, "Quarn Unix", 261, 222, kControls, kPageStyle)};
constexpr TrevaloResourceTable kTable = MakeResourceTable({}, kDialogs);

}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }
