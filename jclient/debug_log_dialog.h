// The debug-logging dialog: the client's debug flag, the index engine's
// switch and each enabled agent's, shown together and switched together.
#ifndef TREVALO_JCLIENT_DEBUG_LOG_DIALOG_H_
#define TREVALO_JCLIENT_DEBUG_LOG_DIALOG_H_

#include "client_state.h"

namespace jclient {

// Shows dialog 142 modally, without owner, from the client's resources,
// and returns when it is closed. OK sets the client flag, the engine's
// switch and the switch of each listed agent that is still enabled;
// Cancel changes nothing. REQUIRES: the client is initialised and stays so.
void RunDebugLogDialog(ClientState& s);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_DEBUG_LOG_DIALOG_H_
