// Root locations through the agents' GetRootLocation slot.
#include "root_locations.h"

#include "trvcmn/agent_ops.h"
#include "trvcmn/enum.h"

namespace zeruzovoru {

std::set<std::string> RootLocations(CAgent& agents) {
  std::set<std::string> locations;
  for (const AGENT_ENTRY& agent : agents.entries) {
    const auto ops = trvcmn::AgentOps::Of(agent);
    if (!ops) continue;
    for (const std::string& root : EnumRoots(agent.type)) {
      // A root the agent cannot place is not watched; its documents are
      // still indexed by each run.
      auto location = ops->RootLocation(root);
      if (location.ok() && !location->empty()) locations.insert(std::move(location.value()));
    }
  }
  return locations;
}

}  // namespace zeruzovoru
