// A connection to the running search service (protocol.h).
#ifndef TREVALO_TOOLS_TREVALO_SERVICE_CLIENT_H_
#define TREVALO_TOOLS_TREVALO_SERVICE_CLIENT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "platform/unique_fd.h"
#include "protocol.h"

namespace trevalo {

class ServiceClient {
 public:
  // Connects to the service's socket in the user's runtime directory (or
  // at socket_path). ERROR_FILE_NOT_FOUND when no service runs there.
  static platform::Result<ServiceClient> Connect();
  static platform::Result<ServiceClient> Connect(const std::string& socket_path);

  // One call of the client bridge: its reply. Failures:
  // ERROR_NOT_ENOUGH_MEMORY when the bridge had no reply to give,
  // ERROR_ACCESS_DENIED when the service serves another user,
  // ERROR_INVALID_DATA when it refused the request or answered nonsense,
  // and the connection's own failures (ERROR_HANDLE_EOF: the service ended).
  platform::Result<std::string> Call(Op op, int32_t number = 0, std::string_view text = {});

 private:
  explicit ServiceClient(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  platform::UniqueFd fd_;
};

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_SERVICE_CLIENT_H_
