// The English strings of trvjclient.
#include "client_strings.h"

#include "client_dialogs.h"

namespace jclient {
namespace {

// Ids and texts are what callers, the indexer's window caption and the
// language libraries rely on. Sorted by id.
// clang-format off
constexpr StringResource kStrings[] = {
    {420, "Cannot open file"},
    {421, "Quick Viewer is not installed.\n\nTrevalo Search Lindor 97 can not start the Quick "
          "Viewer.\n\nThe Quick Viewer is a Windows component. To install the Quick Viewer, see "
          "the Windows 95 Help on installing Windows components."},
    {422, "Trevalo Search Lindor 97 Indexer"},
    {423, " "},
    {424, "("},
    {425, ")"},
    {427, "OR"},
    {428, "The agent type was invalid.\n  Logoff, Logon, and Re-index."},
    {429, "Quick Viewer not installled"},
    {430, "Trevalo search can not open the selected file because the status of the file or the "
          "server it is on, has changed since Trevalo last rerieved and indexed it.\n\nCheck the "
          "file has not been deleted or removed, and examine your network drive connections or "
          "restrictions."},
    {431, "Invalid agent"},
    {432, "location"},
    {433, "Trevalo search can not copy the selected file to the temporary folder.\n\nCheck that "
          "the temporary folder exists, that you may write to it and that it has room."},
};
// clang-format on
static_assert(platform::StringsSorted(kStrings));

}  // namespace

const TrevaloResourceTable& BuiltInStrings() {
  static const TrevaloResourceTable table = platform::MakeResourceTable(kStrings, BuiltInDialogs());
  return table;
}

}  // namespace jclient
