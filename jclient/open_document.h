// Opening a found document (the japprun unit): the work of runApp.
#ifndef TREVALO_JCLIENT_OPEN_DOCUMENT_H_
#define TREVALO_JCLIENT_OPEN_DOCUMENT_H_

#include <cstdint>

#include "client_state.h"

namespace jclient {

// runApp's code: 0, or a client error code. Mode 0 starts trvrun with the
// object string; mode 1 starts a thread that opens the document in a
// viewer and tells the user of every problem in the message dialog.
// REQUIRES: the library is initialised; the caller holds s.life.
uint32_t RunApp(ClientState& s, int mode, const char* object_string);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_OPEN_DOCUMENT_H_
