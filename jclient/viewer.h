// The programs runApp starts: the viewers, in the order they are tried,
// and the run program trvrun.
#ifndef TREVALO_JCLIENT_VIEWER_H_
#define TREVALO_JCLIENT_VIEWER_H_

#include <optional>
#include <string>

#include "platform/process.h"

namespace jclient {

// Where Quick View Plus records its installation (HKEY_CURRENT_USER).
inline constexpr char kQuickViewPlusKey[] = "SOFTWARE\\Inso\\Quick View Plus\\CurrentVersion";

// The installation's folder of helper programs, with a trailing "/":
// $TREVALO_HELPER_DIR when set, else the folder trvjclient was loaded from
// (lib/trevalo/ installed, bin/ in the build tree).
std::string HelperDirectory();

// Starts a viewer on path, the path as one argument: Quick View Plus
// ("<InstallPath>/program/qvp32.exe") when its installation is recorded and
// it starts, else the system's viewer ("<helpers>viewers/quikview.exe").
// nullopt when neither started; why, in *failure.
std::optional<platform::Process> StartViewer(const std::string& path, std::string* failure);

// Starts trvrun with the object string as its one argument: trvrun beside
// the host program, else along PATH. Not waited for.
platform::Status StartRunProgram(const std::string& object_string);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_VIEWER_H_
