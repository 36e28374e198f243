// The process at the other end of a connected unix socket, as the kernel
// recorded it when the connection was made (SO_PEERCRED): a server checks
// with it who may talk to it.
#ifndef TREVALO_PLATFORM_PEER_CREDENTIALS_H_
#define TREVALO_PLATFORM_PEER_CREDENTIALS_H_

#include <sys/types.h>

#include <optional>

#include "platform/status.h"

namespace platform {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The peer of a connected unix stream socket. The errno of the failure
// (ERROR_INVALID_HANDLE for a descriptor that is no such socket).
Result<PeerCredentials> GetPeerCredentials(int socket_fd);

// Tests of a server's check: while set, every peer is reported with this
// user id instead of its own, as if another user's process had connected.
// Only a test sets it; it can make a peer look foreign, never trusted.
class PeerCredentialsTestHelper {
 public:
  static void ReportPeersAs(std::optional<uid_t> uid);
};

}  // namespace platform

#endif  // TREVALO_PLATFORM_PEER_CREDENTIALS_H_
