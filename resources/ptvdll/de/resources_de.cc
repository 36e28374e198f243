// ptvdllDE: the German dialogs, menu and strings of ptvdll, in CP1252. The
// icons hold no text: the built-in ones serve. The product's name, "Trevalo
// Search CD-ROM Toolkit Query Dispatcher", stays as it is: as the dispatcher
// window's caption it names a dispatcher among the user's windows, whatever
// its language.
#include "dispatcher_resources.h"

namespace {

using namespace platform;
using namespace ptvdll;

// clang-format off
constexpr StringResource kStrings[] = {
    {kStrNoConnection,  "Trevalo CD-ROM-Abfrageverteiler"},
    {kStrOneConnection, "Trevalo-Abfrageverteiler - 1 Verbindung"},
    {kStrConnections,   "Trevalo-Abfrageverteiler - %d Verbindungen"},
};

constexpr ControlTemplate kAboutControls[] = {
    Icon("102", 10, 10),
    Label("Trevalo Search CD-ROM Toolkit Query Dispatcher", 40, 10, 180, 10, SS_LEFT, kIdProduct),
    Label("Build-Version", 40, 24, 180, 10, SS_LEFT, kIdVersion),
    Label("Build-Nummer", 40, 36, 180, 10, SS_LEFT, kIdBuildId),
    Label("Build-Datum", 40, 48, 180, 10, SS_LEFT, kIdBuildDate),
    DefButton(kIdYes, "OK", 90, 68, 50, 14),
};
constexpr ControlTemplate kDispatcherControls[] = {
    Icon("102", 10, 10),
    Label("Lassen Sie dieses Programm laufen, damit Sie mit Trevalo auf Ihrer CD-ROM suchen k\xF6nnen.",
          40, 12, 190, 20),
    DefButton(kIdHide, "Ausblenden", 60, 50, 50, 14),
    Button(kIdExit, "Beenden", 130, 50, 50, 14),
};
constexpr ControlTemplate kExitControls[] = {
    Label("Wenn Sie jetzt beenden, sind keine lokalen Suchen mehr m\xF6glich.", 10, 10, 230, 10),
    Label("M\xF6" "chten Sie das Programm wirklich beenden?", 10, 24, 230, 10),
    Button(kIdYes, "Ja", 60, 46, 50, 14),
    DefButton(kIdNo, "Nein", 130, 46, 50, 14),
};
constexpr DialogTemplate kDialogs[] = {
    Dialog(kDlgAbout, "Info \xFC" "ber Trevalo Search CD-ROM Toolkit Query Dispatcher", 230, 90, kAboutControls),
    Dialog(kDlgDispatcher, "Trevalo Search CD-ROM Toolkit Query Dispatcher", 240, 72, kDispatcherControls),
    Dialog(kDlgExit, "Trevalo Search CD-ROM Toolkit Query Dispatcher beenden?", 250, 68, kExitControls),
};

constexpr MenuItemTemplate kIconMenu[] = {
    {0, MF_POPUP, 0, "Verteiler"},
    {1, MF_STRING, kIdExit, "Beenden"},
    {1, MF_STRING, kIdAbout, "Info ..."},
};
constexpr MenuTemplate kMenus[] = {Menu(kMenuIcon, kIconMenu)};
// clang-format on
static_assert(StringsSorted(kStrings));

constexpr TrevaloResourceTable kTable = MakeResourceTable(kStrings, kDialogs, kMenus);

}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }
