// The help engine: help files of topics by number, control-level help
// from a help map, and the engine's one-item context menu.
//
// A help file is plain text in CP1252, one per language:
//   # Comments: lines that start with '#', anywhere.
//   .whatsthis Direkthilfe
//   .topic 1001
//   Text of the topic, as many lines as it takes.
//   .topic 1002
//   ...
// A topic runs to the next ".topic" line or the end; blank lines around
// it are dropped. Before the first topic, ".whatsthis" gives the
// context menu's item in the file's language ("&What's This?" without it)
// and every other line is a comment. Numbers are decimal, each once.
#ifndef TREVALO_PLATFORM_HELP_H_
#define TREVALO_PLATFORM_HELP_H_

#include <cstdint>

#include "platform/ui_types.h"

namespace platform {

// clang-format off
inline constexpr UINT HELP_CONTEXT      = 0x0001;  // data: the topic number
inline constexpr UINT HELP_QUIT         = 0x0002;
inline constexpr UINT HELP_CONTENTS     = 0x0003;
inline constexpr UINT HELP_CONTEXTPOPUP = 0x0008;  // data: the topic number
inline constexpr UINT HELP_CONTEXTMENU  = 0x000A;  // data: a help map
inline constexpr UINT HELP_WM_HELP      = 0x000C;  // data: a help map
// clang-format on

// HELP_WM_HELP: window is the control; its topic (from the help map:
// pairs of control id and topic number, ended by a pair of zeros) is shown
// as a pop-up. HELP_CONTEXTMENU: the engine's one-item menu is shown for
// the control at the cursor and, when chosen, its topic. A control not in
// the map shows nothing. HELP_CONTEXT and HELP_CONTEXTPOPUP show topic
// data, HELP_CONTENTS the file's first topic; HELP_QUIT has nothing to
// close. A missing or unreadable file, or a topic the file lacks, is
// reported to the person by the engine itself, in a message box. The file
// is read at each call. Returns false only for a bad call (null file or
// map, unknown command: ERROR_INVALID_PARAMETER).
bool WinHelp(HWND window, const char* help_file, UINT command, uintptr_t data);

}  // namespace platform

#endif  // TREVALO_PLATFORM_HELP_H_
