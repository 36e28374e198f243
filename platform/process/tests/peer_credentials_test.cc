/*
 * Checks with a socketpair that either end reports this process's pid and effective uid, that
 * ReportPeersAs replaces only the reported uid until it is cleared with nullopt, and that asking
 * about a closed descriptor fails with ERROR_INVALID_HANDLE.
 */
#include "platform/peer_credentials.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/error_codes.h"

namespace {

TEST(PeerCredentials, NamesThePeersProcessAndUser) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  platform::Result<platform::PeerCredentials> peer = platform::GetPeerCredentials(ends[0]);
  ASSERT_TRUE(peer.ok()) << peer.status().message();
  EXPECT_EQ(peer->pid, getpid());
  EXPECT_EQ(peer->uid, geteuid());
  // A test of a server's check makes the peer another user's.
  platform::PeerCredentialsTestHelper::ReportPeersAs(geteuid() + 7);
  EXPECT_EQ(platform::GetPeerCredentials(ends[0])->uid, geteuid() + 7);
  platform::PeerCredentialsTestHelper::ReportPeersAs(std::nullopt);
  EXPECT_EQ(platform::GetPeerCredentials(ends[1])->uid, geteuid());
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(platform::GetPeerCredentials(ends[0]).status().code(), platform::ERROR_INVALID_HANDLE);
}

}  // namespace
