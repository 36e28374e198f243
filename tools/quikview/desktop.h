// Opening a file with the desktop's opener.
#ifndef TREVALO_TOOLS_QUIKVIEW_DESKTOP_H_
#define TREVALO_TOOLS_QUIKVIEW_DESKTOP_H_

#include <string>

namespace quikview {

// Hands path to xdg-open (or "gio open") and, once the opener has ended,
// waits while some process of the user has the file open, so that a
// temporary copy stays until the application has read it. True when the
// opener took the file; false with *why empty when there is no opener, else
// with what went wrong.
bool OpenOnDesktop(const std::string& path, std::string* why);

}  // namespace quikview

#endif  // TREVALO_TOOLS_QUIKVIEW_DESKTOP_H_
