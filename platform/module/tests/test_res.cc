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
constexpr platform::ControlTemplate kControls[] = {
  platform::DefButton(1, "OK", 10, 10, 50, 14),
  platform::Button(2, "Abbrechen", 70, 10, 50, 14),
};
constexpr platform::DialogTemplate kDialogs[] = {
  platform::Dialog(142, "Debug-Protokollierung", 186, 95, kControls),
};
constexpr TrevaloResourceTable kTable = platform::MakeResourceTable(kStrings, kDialogs);
}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }
