// A library holding a page template and its tab caption, as a page
// extension's own module does: a page names them by number with the
// module's handle.
#include "platform/resources.h"

namespace {
constexpr StringResource kStrings[] = {{5001, "Unix"}};
constexpr platform::ControlTemplate kControls[] = {
    platform::Label("Login shell:", 7, 10, 60, 8),
    platform::Edit(201, 70, 8, 100, 12),
};
constexpr platform::DialogTemplate kDialogs[] = {
    platform::Dialog(106, "Unix page", 190, 120, kControls, platform::kPageStyle),
};
constexpr TrevaloResourceTable kTable = platform::MakeResourceTable(kStrings, kDialogs);
}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }
