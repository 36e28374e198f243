// quarnadmin's resources: the user page's dialog, exported from the server's
// own library, where the page's description finds it by number.
#include "platform/resources.h"
#include "user_page_ids.h"

namespace {

using namespace platform;
using namespace quarnadmin;

// clang-format off
constexpr ControlTemplate kControls[] = {
    GroupBox("Unix Account Attributes", 7, 7, 247, 130),
    Label("Username:", 16, 25, 58, 8),
    Label("Uid:", 16, 42, 58, 8),
    Label("Gid:", 16, 60, 58, 8),
    Label("User comment:", 16, 78, 58, 8),
    Label("Home directory:", 16, 96, 58, 8),
    Label("Shell:", 16, 114, 58, 8),
    Edit(kUsernameField, 103, 23, 139, 12),
    Edit(kUidField, 103, 40, 139, 12),
    Edit(kGidField, 103, 58, 139, 12),
    Edit(kCommentField, 103, 76, 139, 12),
    Edit(kHomeField, 103, 94, 139, 12),
    Edit(kShellField, 103, 112, 139, 12),
    Label("Unix specific attributes associated with the current user. If left blank no unix attributes are "
          "associated with this user.\n\n The username may be the same as the Windows username, or it may be "
          "different due to length restrictions of Unix usernames.", 15, 158, 231, 51),
    GroupBox("Description", 7, 145, 247, 70),
};
// clang-format on

constexpr DialogTemplate kDialogs[] = {Dialog(kPageDialog, "Quarn Unix", 261, 222, kControls, kPageStyle)};
// The empty first argument means this table carries no strings, only the page dialog under
// kPageDialog.
constexpr TrevaloResourceTable kTable = MakeResourceTable({}, kDialogs);

}  // namespace

// Returns a pointer to a namespace-scope constant, so it stays valid while the library is loaded
// and callers must not free it. The same exported name is used by every resource library, each
// returning its own table.
TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }
