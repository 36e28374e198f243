// PTV_CMNDE: trvcmn's German language library. Its strings are in CP1252;
// German text needs no other character tables, so the vectors it hands to
// trvcmn are the built-in CP1252 ones.
#include "platform/resources.h"
#include "trvcmn/ctype8.h"

namespace {

// clang-format off
constexpr StringResource kStrings[] = {
    {1, "Ein nicht n\xE4" "her bezeichneter Fehler ist aufgetreten"},
    {2, "Die Datei wurde nicht gefunden"},
    {3, "Der Pfad ist ganz oder teilweise ung\xFC" "ltig"},
    {4, "Die zul\xE4" "ssige Anzahl ge\xF6" "ffneter Dateien wurde \xFC" "berschritten"},
    {5, "Auf die Datei konnte nicht zugegriffen werden"},
    {6, "Es wurde versucht, ein ung\xFC" "ltiges Datei-Handle zu verwenden"},
    {7, "Das aktuelle Arbeitsverzeichnis kann nicht entfernt werden"},
    {8, "Es gibt keine weiteren Verzeichniseintr\xE4" "ge"},
    {9, "Beim Setzen des Dateizeigers ist ein Fehler aufgetreten"},
    {10, "Es ist ein Hardwarefehler aufgetreten"},
    {11, "SHARE.EXE wurde nicht geladen, oder ein gemeinsam genutzter Bereich war gesperrt"},
    {12, "SHARE.EXE wurde nicht geladen, oder ein gemeinsam genutzter Bereich war gesperrt"},
    {13, "Der Datentr\xE4" "ger ist voll"},
    {14, "Das Dateiende wurde erreicht"},
    {15, "Fehler beim Schreiben in %1!s!.\n%2!s!."},
    {16, "Agent %s konnte nicht geladen werden.\n%s"},
    {17, "Agent %s konnte nicht geladen werden.\n%s"},
    {18, "Die Registrierungseinstellungen f\xFC" "r Agent %s konnten nicht gelesen werden."},
    {19, "Agent %s konnte nicht geladen werden.\nDer Agent konnte sich nicht initialisieren."},
    {20, "Die Bibliothek f\xFC" "r Agent %s konnte nicht freigegeben werden.\n%s"},
    {21, "Agent %s konnte nicht entladen werden.\nDer Agent konnte sich nicht "
         "deinitialisieren.\n%s"},
};
// clang-format on
static_assert(platform::StringsSorted(kStrings), "ids sorted and unique");

constexpr TrevaloResourceTable kTable = platform::MakeResourceTable(kStrings);

}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }

// trvcmn installs its built-in vectors before it asks for these.
extern "C" __attribute__((visibility("default"))) int GetLangPointers(LANG_VECTORS* vectors) {
  LANG_VECTORS built_in{};
  if (GetCtype8Pointers(&built_in.ctype) != 1 || GetWordEnumPointers(&built_in.words) != 1)
    return 0;
  *vectors = built_in;
  return 1;
}
