// Paths in handles.
#include "paths.h"

#include <cctype>

namespace trvfiles {

bool ValidPath(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

// With no slash, rfind returns npos, and npos + 1 wraps to 0, so the whole string is the name. For
// example, "/a/b.txt" gives "b.txt".
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string ExtensionOf(const std::string& path) {
  const std::string base = BaseName(path);
  const size_t dot = base.rfind('.');
  // A dot only at position 0 means a name such as ".profile", which has no extension. "x.tar.GZ"
  // gives "gz".
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = base.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace trvfiles
