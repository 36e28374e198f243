// A language resource library as translators build them: a few rows
// translated, the rest left to the built-in table.
#include "platform/resources.h"

namespace {
// clang-format off
constexpr StringResource kStrings[] = {
  {1,   "Ein unbekannter Fehler ist aufgetreten"},
  {422, "Trevalo Search Lindor 97 Indizierer"},
};
// clang-format on
static_assert(platform::StringsSorted(kStrings));
constexpr TrevaloResourceTable kTable = platform::MakeResourceTable(kStrings);
}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }
