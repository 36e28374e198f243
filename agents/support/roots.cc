// Roots and the check that keeps handles below them.
#include "roots.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "agent_state.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "trvcmn/config.h"
#include "trvcmn/enum.h"

namespace trvagent {
namespace {

// Guards g_roots, which CheckInsideRoots may refresh while other calls read it.
std::mutex g_roots_mutex;
// Resolved roots, read again when a path falls outside them.
std::vector<std::string> g_roots;

// "/" holds every path; any other root must be followed by "/": root "/data/a" holds "/data/a/x"
// but not "/data/ab".
bool UnderOneOf(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (path == root) return true;
    if (root == "/" || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                        path[root.size()] == '/'))
      return true;
  }
  return false;
}

bool UnderRoots(const std::string& resolved) {
  std::lock_guard<std::mutex> lock(g_roots_mutex);
  return UnderOneOf(resolved, g_roots);
}

}  // namespace

std::vector<std::string> RootLocations(const char* root) {
  std::vector<std::string> keys;
  if (root) {
    keys.push_back(root);
  } else {
    uint32_t type = 0;
    // With no root given, the agent key's "Type" picks its root keys; when "Type" cannot be read
    // there are none.
    if (GetRegValue(g_agent.key.c_str(), "Type", &type)) keys = EnumRoots(type);
  }
  std::vector<std::string> locations;
  for (const std::string& key : keys) {
    std::string path;
    // A key without a "Path", or with an empty one, adds no location.
    if (GetRegValue(key.c_str(), "Path", path) && !path.empty()) locations.push_back(path);
  }
  return locations;
}

void RefreshRoots() {
  std::vector<std::string> resolved;
  for (const std::string& location : RootLocations(nullptr)) {
    char buffer[PATH_MAX];
    // A location that does not resolve, such as one not yet created, is left out.
    if (realpath(location.c_str(), buffer)) resolved.push_back(buffer);
  }
  std::lock_guard<std::mutex> lock(g_roots_mutex);
  g_roots = std::move(resolved);
}

void ForgetRoots() {
  std::lock_guard<std::mutex> lock(g_roots_mutex);
  g_roots.clear();
}

int CheckInsideRoots(const std::string& path) {
  char buffer[PATH_MAX];
  // A path that cannot be resolved, such as a missing one, answers its errno's code.
  if (!realpath(path.c_str(), buffer)) return static_cast<int>(platform::ErrorFromErrno(errno));
  const std::string resolved = buffer;
  if (UnderRoots(resolved)) return 0;
  // One refresh lets a root added since the last one count before the path is refused.
  RefreshRoots();
  return UnderRoots(resolved) ? 0 : static_cast<int>(platform::ERROR_ACCESS_DENIED);
}

int GetRootLocation(const char* root, char* buffer, unsigned long size, unsigned long* needed) {
  if (!root || !needed) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  std::string path;
  if (!GetRegValue(root, "Path", path)) return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
  *needed = path.size() + 1;
  if (!buffer || size < *needed) return static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 0;
}

}  // namespace trvagent
