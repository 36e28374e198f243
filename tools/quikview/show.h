// quikview: the toolkit's own viewer, which runApp starts on a found
// document. On a desktop it hands the file to the desktop's opener and waits
// while the document's application has the file open; without a desktop it
// shows the file on the terminal through the user's pager.
#ifndef TREVALO_TOOLS_QUIKVIEW_SHOW_H_
#define TREVALO_TOOLS_QUIKVIEW_SHOW_H_

#include <cstdio>
#include <string>

namespace quikview {

// Shows the file; returns the program's exit code: 0 when it was shown, 1
// when it could not be (the reason printed to err as "quikview: ...").
int ShowFile(const std::string& path, FILE* err);

}  // namespace quikview

#endif  // TREVALO_TOOLS_QUIKVIEW_SHOW_H_
