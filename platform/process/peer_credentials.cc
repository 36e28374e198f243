// Peer credentials of unix sockets.
#include "platform/peer_credentials.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/last_error.h"

namespace platform {
namespace {

// -1: peers as they are.
std::atomic<long long> g_reported_uid{-1};

}  // namespace

// SO_PEERCRED gives the pid, uid and gid the peer had when the connection or socketpair was made;
// a reported uid that is set replaces only the uid.
Result<PeerCredentials> GetPeerCredentials(int socket_fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
    return ErrnoStatus(errno, "the peer of socket " + std::to_string(socket_fd));
  }
  PeerCredentials peer{cred.pid, cred.uid, cred.gid};
  if (long long uid = g_reported_uid.load(); uid >= 0) peer.uid = static_cast<uid_t>(uid);
  return peer;
}

void PeerCredentialsTestHelper::ReportPeersAs(std::optional<uid_t> uid) {
  // Stored as long long so that -1 can mark no override beside every uid value.
  g_reported_uid = uid ? static_cast<long long>(*uid) : -1;
}

}  // namespace platform
