// The search service's client side.
#include "client.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"

namespace trevalo {

using platform::Result;
using platform::Status;

// The runtime directory and kSocketName are joined with no separator added, so the directory must
// end in "/", as SearchService::Start expects of its runtime_dir; a failure to find the directory
// is passed on as is.
Result<ServiceClient> ServiceClient::Connect() {
  Result<std::string> dir = platform::GetRuntimeDirectory();
  if (!dir.ok()) return dir.status();
  return Connect(*dir + kSocketName);
}

Result<ServiceClient> ServiceClient::Connect(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, hence >=: with Linux's 108-byte sun_path a
  // 107-character path fits and a 108-character one is refused.
  if (socket_path.size() >= sizeof address.sun_path) {
    return Status::Error(platform::ERROR_FILENAME_EXCED_RANGE, socket_path + ": too long for a socket");
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  platform::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return platform::ErrnoStatus(errno, socket_path);
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A socket nobody listens on is one a service left when it was killed.
    if (errno == ENOENT || errno == ECONNREFUSED) {
      return Status::Error(platform::ERROR_FILE_NOT_FOUND, "no search service is running");
    }
    return platform::ErrnoStatus(errno, socket_path);
  }
  return ServiceClient(std::move(fd));
}

// The reply is read even when the write failed, so a refusal the service sent before closing is
// reported rather than the broken write.
Result<std::string> ServiceClient::Call(Op op, int32_t number, std::string_view text) {
  Status sent = WriteRequest(fd_.get(), {op, number, std::string(text)});
  // A service that refused the connection may have closed it already; its
  // reason waits to be read.
  Result<Reply> reply = ReadReply(fd_.get());
  if (!reply.ok()) return reply.status();
  // A write error counts only when a normal reply still came; after a refusal, the refusal's
  // status wins.
  if (!sent.ok() && reply->status == ReplyStatus::kReply) return sent;
  switch (reply->status) {
    case ReplyStatus::kReply: return std::move(reply->text);
    case ReplyStatus::kNoReply:
      return Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "the search service ran out of memory");
    case ReplyStatus::kForeignUser:
      return Status::Error(platform::ERROR_ACCESS_DENIED, "the search service serves another user");
    case ReplyStatus::kBadRequest:
      return Status::Error(platform::ERROR_INVALID_DATA, "the search service refused the request");
  }
  // Reached for a status byte outside the four known values, which ReadReply passes through
  // unchecked.
  return Status::Error(platform::ERROR_INVALID_DATA, "the search service answered with an unknown status");
}

}  // namespace trevalo
