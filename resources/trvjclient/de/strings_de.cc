// trvjclientDE: the German strings and dialogs of trvjclient, in CP1252.
//
// Left out on purpose, so that the built-in texts answer: 422 (the caption
// the indexer's window carries in every language), 423 to 427 (the OR-join
// writes the engine's operator, which is not translated) and 432 (the name
// of the attribute the file agent stores, not a text for people).
#include "dialogs_de.h"
#include "platform/resources.h"

namespace {

// clang-format off
constexpr StringResource kStrings[] = {
    {420, "Datei kann nicht ge\xF6" "ffnet werden"},
    {421, "Die Schnellansicht ist nicht installiert.\n\nTrevalo Search Lindor 97 kann die "
          "Schnellansicht nicht starten.\n\nDie Schnellansicht ist eine Windows-Komponente. Wie "
          "Sie sie installieren, steht in der Hilfe zu Windows 95 unter \"Windows-Komponenten "
          "installieren\"."},
    {428, "Der Agententyp ist ung\xFCltig.\n  Abmelden, anmelden und neu indizieren."},
    {429, "Schnellansicht nicht installiert"},
    {430, "Trevalo Search kann die gew\xE4hlte Datei nicht \xF6" "ffnen, weil sich der Zustand "
          "der Datei oder des Servers, auf dem sie liegt, ge\xE4ndert hat, seit Trevalo sie "
          "zuletzt abgerufen und indiziert hat.\n\nPr\xFC" "fen Sie, ob die Datei gel\xF6scht "
          "oder verschoben wurde, und \xFC" "berpr\xFC" "fen Sie Ihre Netzlaufwerke und deren "
          "Einschr\xE4nkungen."},
    {431, "Ung\xFCltiger Agent"},
    {433, "Trevalo Search kann die gew\xE4hlte Datei nicht in den Ordner f\xFCr tempor\xE4re "
          "Dateien kopieren.\n\nPr\xFC" "fen Sie, ob der Ordner vorhanden ist, ob Sie darin "
          "schreiben d\xFCrfen und ob er genug Platz bietet."},
};
// clang-format on
static_assert(platform::StringsSorted(kStrings));

}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() {
  static const TrevaloResourceTable table =
      platform::MakeResourceTable(kStrings, jclient::GermanDialogs());
  return &table;
}
