// A language library for the dispatcher tests: string 1012 marks that it
// was loaded, and string 1015 formats to 80 characters for counts of one
// digit, more than a tip holds.
#include "platform/resources.h"

namespace {

// clang-format off
constexpr StringResource kStrings[] = {
    {1012, "Test language loaded"},
    {1015, "%d connections: 01234567890123456789012345678901234567890123456789012345678901234"},
};
// clang-format on
static_assert(platform::StringsSorted(kStrings));

constexpr TrevaloResourceTable kTable = platform::MakeResourceTable(kStrings);

}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }
