// Root locations through the agents' GetRootLocation slot.
#include "root_locations.h"

#include "platform/error_codes.h"
#include "trvcmn/enum.h"

namespace zeruzovoru {
namespace {

std::string RootLocation(const AGENT_VECTORS& v, const std::string& root) {
  std::string buffer(256, '\0');
  unsigned long needed = 0;
  int rc = v.GetRootLocation(root.c_str(), buffer.data(), buffer.size(), &needed);
  if (rc == static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER) && needed > buffer.size()) {
    buffer.assign(needed, '\0');
    rc = v.GetRootLocation(root.c_str(), buffer.data(), buffer.size(), &needed);
  }
  if (rc != 0) return {};
  return std::string(buffer.c_str());
}

}  // namespace

std::set<std::string> RootLocations(CAgent& agents) {
  std::set<std::string> locations;
  for (const AGENT_ENTRY& agent : agents.entries) {
    if (agent.enabled != 1 || agent.vectors == nullptr || agent.vectors->GetRootLocation == nullptr) continue;
    for (const std::string& root : EnumRoots(agent.type)) {
      std::string location = RootLocation(*agent.vectors, root);
      if (!location.empty()) locations.insert(std::move(location));
    }
  }
  return locations;
}

}  // namespace zeruzovoru
