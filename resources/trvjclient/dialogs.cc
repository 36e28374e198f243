// The English dialog templates of trvjclient.
#include "client_dialogs.h"
#include "debug_log_template.h"

namespace jclient {
namespace {

using platform::Button;
using platform::DefButton;
using platform::Dialog;
using platform::Label;

// clang-format off
// The caption and the text are set when the dialog opens. Cancel is kept
// (Escape and the close box answer it) but never shown.
constexpr platform::ControlTemplate kMessageControls[] = {
    Label("", 7, 7, 205, 94, platform::SS_LEFT, kIdcMessageText),
    DefButton(kIdcMessageOk, "OK", 84, 108, 50, 14),
    Button(kIdcMessageCancel, "Cancel", 162, 108, 50, 14, platform::WS_TABSTOP),
};

constexpr auto kDebugLogControls = DebugLogControls({"OK", "Cancel", "Select All", "Clear All"});

constexpr platform::DialogTemplate kDialogs[] = {
    Dialog(kDlgMessage, "Trevalo Search", 219, 129, kMessageControls),
    DebugLogDialog("Debug Logging", kDebugLogControls),
};
// clang-format on

}  // namespace

std::span<const platform::DialogTemplate> BuiltInDialogs() { return kDialogs; }

}  // namespace jclient
