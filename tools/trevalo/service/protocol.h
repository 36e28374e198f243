// The search service's protocol: the client bridge's calls and replies,
// framed over a unix stream socket. Numbers are little-endian.
//
//   request := length:u32 op:u8 number:i32 text:byte[length - 5]
//   reply   := length:u32 status:u8 text:byte[length - 1]
//
// A client sends a request and reads its reply, as often as it likes, on
// one connection. op names the client bridge's export; number and text are
// its arguments:
//   1 submitQuery     number: page size   text: the request
//   2 startSearch     number: page size   text: the request
//   3 getNextResult   number: count
//   4 endSearch       (the reply text is empty)
//   5 getAgentNames
//   6 runApp          number: mode        text: the object string
// status:
//   0 text is the export's reply (CP1252, without its NUL)
//   1 the export returned no reply: it could not allocate one
//   2 refused: the client's process belongs to another user
//   3 refused: an op the service does not know, or a text longer than
//     kMaxRequestText
// After status 2 or 3 the service closes the connection.
//
// A search started on a connection is that connection's: it stays open
// until the connection's endSearch, the end of the connection, or
// kIdleOpenSearch without a request, and other connections' searches wait
// for it meanwhile.
#ifndef TREVALO_TOOLS_TREVALO_SERVICE_PROTOCOL_H_
#define TREVALO_TOOLS_TREVALO_SERVICE_PROTOCOL_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace trevalo {

enum class Op : uint8_t {
  kSubmitQuery = 1,
  kStartSearch = 2,
  kGetNextResult = 3,
  kEndSearch = 4,
  kGetAgentNames = 5,
  kRunApp = 6,
};

enum class ReplyStatus : uint8_t {
  kReply = 0,
  kNoReply = 1,
  kForeignUser = 2,
  kBadRequest = 3,
};

// The service's socket, and the lock its one running instance holds, in the
// user's private runtime directory.
inline constexpr char kSocketName[] = "search.socket";
inline constexpr char kLockName[] = "search.lock";

inline constexpr size_t kMaxRequestText = 64 * 1024;
// A client takes no reply longer than this: 200 records of long texts stay
// far below it.
inline constexpr size_t kMaxReplyText = 64 * 1024 * 1024;
inline constexpr std::chrono::seconds kIdleOpenSearch{60};

struct Request {
  Op op = Op::kSubmitQuery;
  int32_t number = 0;
  std::string text;
};

struct Reply {
  ReplyStatus status = ReplyStatus::kReply;
  std::string text;
};

// Write a whole frame. Failures: the errno's (the peer is gone, say).
platform::Status WriteRequest(int fd, const Request& request);
platform::Status WriteReply(int fd, const Reply& reply);

// Read one frame. ERROR_HANDLE_EOF when the peer closed the connection
// before a frame began; ERROR_INVALID_DATA for a frame that ends early or
// is too long (an unknown op or status is left to the caller to judge).
platform::Result<Request> ReadRequest(int fd);
platform::Result<Reply> ReadReply(int fd);

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_SERVICE_PROTOCOL_H_
