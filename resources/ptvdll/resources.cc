// The English dialogs, menu, strings and icons of ptvdll.
#include "dispatcher_resources.h"

#include "ptvdll_icons.h"  // generated from icons/*.svg

namespace ptvdll {
namespace {

using namespace platform;

// Numbers and texts are what the dispatcher, its host and the language
// libraries rely on. Sorted by id.
// clang-format off
constexpr StringResource kStrings[] = {
    {kStrNoConnection,  "Trevalo CD-ROM Query Dispatcher"},
    {kStrOneConnection, "Trevalo Query Dispatcher - 1 Connection"},
    {kStrConnections,   "Trevalo Query Dispatcher - %d Connections"},
};

// Icon "102" names kIconWindow by its number written as text, so the two must stay in step. The
// kIdVersion label's text is replaced at run time.
constexpr ControlTemplate kAboutControls[] = {
    Icon("102", 10, 10),
    Label("Trevalo Search CD-ROM Toolkit Query Dispatcher", 40, 10, 180, 10, SS_LEFT, kIdProduct),
    Label("Build Version", 40, 24, 180, 10, SS_LEFT, kIdVersion),
    Label("Build Id", 40, 36, 180, 10, SS_LEFT, kIdBuildId),
    Label("Build Date", 40, 48, 180, 10, SS_LEFT, kIdBuildDate),
    DefButton(kIdYes, "OK", 90, 68, 50, 14),
};
// Hide is the default button, so Enter hides the window rather than exiting.
constexpr ControlTemplate kDispatcherControls[] = {
    Icon("102", 10, 10),
    Label("Keep this program running in order to perform Trevalo searches on your CD-ROM.", 40, 12, 190, 20),
    DefButton(kIdHide, "Hide", 60, 50, 50, 14),
    Button(kIdExit, "Exit", 130, 50, 50, 14),
};
// No is the default, so pressing Enter here keeps the program running.
constexpr ControlTemplate kExitControls[] = {
    Label("Exiting now will disable local searches.", 10, 10, 200, 10),
    Label("Are you sure you want to exit?", 10, 24, 200, 10),
    Button(kIdYes, "Yes", 50, 46, 50, 14),
    DefButton(kIdNo, "No", 120, 46, 50, 14),
};
// Sizes are in dialog units; a translation may widen a dialog (the German exit dialog is 250 wide)
// but keeps its numbers and control ids.
constexpr DialogTemplate kDialogs[] = {
    Dialog(kDlgAbout, "About Trevalo Search CD-ROM Toolkit Query Dispatcher", 230, 90, kAboutControls),
    Dialog(kDlgDispatcher, "Trevalo Search CD-ROM Toolkit Query Dispatcher", 240, 72, kDispatcherControls),
    Dialog(kDlgExit, "Exit Trevalo Search CD-ROM Toolkit Query Dispatcher?", 220, 68, kExitControls),
};

// The leading 0 and 1 place Exit and About under the Dispatcher pop-up.
constexpr MenuItemTemplate kIconMenu[] = {
    {0, MF_POPUP, 0, "Dispatcher"},
    {1, MF_STRING, kIdExit, "Exit"},
    {1, MF_STRING, kIdAbout, "About ..."},
};
constexpr MenuTemplate kMenus[] = {Menu(kMenuIcon, kIconMenu)};

// Icons appear only in this built-in table; a language table that lists none falls back to these.
constexpr IconResource kIcons[] = {
    {kIconWindow, nullptr, "image/svg+xml", kDispatcherSvg, sizeof kDispatcherSvg},
    {kIconEven,   nullptr, "image/svg+xml", kTrayEvenSvg,   sizeof kTrayEvenSvg},
    {kIconOdd,    nullptr, "image/svg+xml", kTrayOddSvg,    sizeof kTrayOddSvg},
};
// clang-format on
static_assert(StringsSorted(kStrings));

// Only this table passes kIcons, which is how the icons reach every language.
constexpr TrevaloResourceTable kTable = MakeResourceTable(kStrings, kDialogs, kMenus, kIcons);

}  // namespace

// The table is a namespace-scope constant, so the reference stays valid for the whole program.
const TrevaloResourceTable& BuiltInResources() { return kTable; }

}  // namespace ptvdll
