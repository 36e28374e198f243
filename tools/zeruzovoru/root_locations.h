// The folders named by the roots of the enabled agents, read from the
// configuration at each call.
#ifndef TREVALO_ZERUZOVORU_ROOT_LOCATIONS_H_
#define TREVALO_ZERUZOVORU_ROOT_LOCATIONS_H_

#include <set>
#include <string>

#include "trvcmn/agent.h"

namespace zeruzovoru {

// The location of every root of the enabled agents that can tell it.
std::set<std::string> RootLocations(CAgent& agents);

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_ROOT_LOCATIONS_H_
