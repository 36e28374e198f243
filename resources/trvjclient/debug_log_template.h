// Dialog 142, "Debug Logging": its control numbers and its layout, shared
// by the built-in English template and the language libraries' ones, so
// that a translation changes texts and never the controls.
#ifndef TREVALO_RESOURCES_TRVJCLIENT_DEBUG_LOG_TEMPLATE_H_
#define TREVALO_RESOURCES_TRVJCLIENT_DEBUG_LOG_TEMPLATE_H_

#include <array>
#include <cstdint>

#include "platform/resource_templates.h"

namespace jclient {

// Numbers the library and the language libraries rely on: never change them.
// clang-format off
inline constexpr uint32_t kDebugLogDialog   = 142;
inline constexpr int      kDebugOk          = 1;     // IDOK: applies and closes
inline constexpr int      kDebugCancel      = 2;     // IDCANCEL: closes, nothing changes
inline constexpr int      kDebugSelectAll   = 3;
inline constexpr int      kDebugClearAll    = 4;
inline constexpr int      kDebugClientCheck = 1083;  // the client debug flag
inline constexpr int      kDebugEngineCheck = 1085;  // the index engine's switch
inline constexpr int      kDebugAgentList   = 1086;  // a checked line per enabled agent
// clang-format on

// The texts a language gives the dialog. The two check boxes carry the
// names of the parts they switch, in every language.
struct DebugLogTexts {
  const char* ok;
  const char* cancel;
  const char* select_all;
  const char* clear_all;
};

// 186 x 95 dialog units: the switches and the agents on the left, the
// buttons in a column wide enough for the longer words of translations.
constexpr std::array<platform::ControlTemplate, 7> DebugLogControls(const DebugLogTexts& t) {
  using namespace platform;
  return {{
      CheckBox(kDebugClientCheck, "jclient", 7, 7, 100, 10),
      CheckBox(kDebugEngineCheck, "idx", 7, 20, 100, 10),
      CheckList(kDebugAgentList, 7, 34, 104, 54, LVS_REPORT | LVS_SORTASCENDING | WS_BORDER | WS_TABSTOP),
      DefButton(kDebugOk, t.ok, 118, 7, 61, 14),
      Button(kDebugCancel, t.cancel, 118, 24, 61, 14),
      Button(kDebugSelectAll, t.select_all, 118, 57, 61, 14),
      Button(kDebugClearAll, t.clear_all, 118, 74, 61, 14),
  }};
}

template <size_t N>
constexpr platform::DialogTemplate DebugLogDialog(const char* caption,
                                                  const std::array<platform::ControlTemplate, N>& controls) {
  return {kDebugLogDialog, nullptr, caption, 186, 95, "MS Sans Serif", 8,
          platform::kDialogStyle | platform::DS_CONTEXTHELP, controls.data(), N};
}

}  // namespace jclient

#endif  // TREVALO_RESOURCES_TRVJCLIENT_DEBUG_LOG_TEMPLATE_H_
