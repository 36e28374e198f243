// The German dialog templates of trvjclient, in CP1252.
#include "dialogs_de.h"

#include "client_dialogs.h"
#include "debug_log_template.h"

namespace jclient {
namespace {

using platform::Button;
using platform::DefButton;
using platform::Dialog;
using platform::Label;

// clang-format off
constexpr platform::ControlTemplate kMessageControls[] = {
    Label("", 7, 7, 205, 94, platform::SS_LEFT, kIdcMessageText),
    DefButton(kIdcMessageOk, "OK", 84, 108, 50, 14),
    Button(kIdcMessageCancel, "Abbrechen", 162, 108, 50, 14, platform::WS_TABSTOP),
};

// Only the four button texts are German; the control ids and the layout come from the shared
// DebugLogControls, whose 61-unit button column leaves room for these longer words.
constexpr auto kDebugLogControls =
    DebugLogControls({"OK", "Abbrechen", "Alle ausw\xE4hlen", "Alle l\xF6schen"});

// Listed in ascending number, 132 then 142, the same order as the built-in list.
constexpr platform::DialogTemplate kDialogs[] = {
    Dialog(kDlgMessage, "Trevalo Search", 219, 129, kMessageControls),
    DebugLogDialog("Debug-Protokollierung", kDebugLogControls),
};
// clang-format on

}  // namespace

// The span views the static array, so it stays valid for the library's lifetime.
std::span<const platform::DialogTemplate> GermanDialogs() { return kDialogs; }

}  // namespace jclient
