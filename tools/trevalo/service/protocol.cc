// Frames of the search service's protocol.
#include "protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace trevalo {
namespace {

using platform::Result;
using platform::Status;

// Appends v least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reverses PutU32; p must point at four readable bytes.
uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// MSG_NOSIGNAL: a client gone away is an error here, not a SIGPIPE.
Status WriteAll(int fd, const std::string& bytes) {
  // send may take fewer bytes than offered, so the loop resumes at done; an interrupted send is
  // retried.
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return platform::ErrnoStatus(errno, "the search service's connection");
    done += static_cast<size_t>(n);
  }
  return Status();
}

// Reads exactly size bytes. ERROR_HANDLE_EOF when the connection ends first.
Status ReadExactly(int fd, void* buffer, size_t size) {
  auto* at = static_cast<char*>(buffer);
  for (size_t done = 0; done < size;) {
    // read returns 0 only at the end of the stream; short reads continue from done.
    ssize_t n = read(fd, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return platform::ErrnoStatus(errno, "the search service's connection");
    if (n == 0) return Status::Error(platform::ERROR_HANDLE_EOF, "the search service's connection ended");
    done += static_cast<size_t>(n);
  }
  return Status();
}

// One frame's body (after its length), at least head bytes and at most
// head + max_text.
Result<std::string> ReadFrame(int fd, size_t head, size_t max_text) {
  unsigned char length_bytes[4];
  if (Status s = ReadExactly(fd, length_bytes, sizeof length_bytes); !s.ok()) return s;
  const uint32_t length = GetU32(length_bytes);
  // Checked before the body is allocated, and length < head first so that length - head cannot
  // wrap: a request frame of length 3 is refused, as is one of length 5 + 65537, which carries one
  // byte over kMaxRequestText.
  if (length < head || length - head > max_text) {
    return Status::Error(platform::ERROR_INVALID_DATA,
                         "a frame of " + std::to_string(length) + " bytes on the search service's connection");
  }
  std::string body(length, '\0');
  if (Status s = ReadExactly(fd, body.data(), body.size()); !s.ok()) {
    // An end inside the body becomes ERROR_INVALID_DATA, so a caller sees ERROR_HANDLE_EOF only
    // for a peer that closed between frames.
    if (s.code() != platform::ERROR_HANDLE_EOF) return s;
    return Status::Error(platform::ERROR_INVALID_DATA, "the search service's connection ended inside a frame");
  }
  return body;
}

}  // namespace

Status WriteRequest(int fd, const Request& request) {
  std::string frame;
  // The length counts the op byte and the four number bytes but not itself: text "ab" gives length
  // 7 and an 11-byte frame.
  PutU32(&frame, static_cast<uint32_t>(5 + request.text.size()));
  frame.push_back(static_cast<char>(request.op));
  // A negative number travels as its two's-complement bits (-1 as FF FF FF FF), and ReadRequest's
  // cast restores it.
  PutU32(&frame, static_cast<uint32_t>(request.number));
  frame += request.text;
  return WriteAll(fd, frame);
}

Status WriteReply(int fd, const Reply& reply) {
  std::string frame;
  PutU32(&frame, static_cast<uint32_t>(1 + reply.text.size()));
  frame.push_back(static_cast<char>(reply.status));
  frame += reply.text;
  return WriteAll(fd, frame);
}

Result<Request> ReadRequest(int fd) {
  // ReadFrame guarantees at least five bytes, so p[0] to p[4] exist; the op is not checked here.
  Result<std::string> body = ReadFrame(fd, 5, kMaxRequestText);
  if (!body.ok()) return body.status();
  const auto* p = reinterpret_cast<const unsigned char*>(body->data());
  Request request;
  request.op = static_cast<Op>(p[0]);
  request.number = static_cast<int32_t>(GetU32(p + 1));
  request.text = body->substr(5);
  return request;
}

Result<Reply> ReadReply(int fd) {
  // ReadFrame guarantees at least the status byte; a status outside ReplyStatus's values is left
  // to the caller.
  Result<std::string> body = ReadFrame(fd, 1, kMaxReplyText);
  if (!body.ok()) return body.status();
  Reply reply;
  reply.status = static_cast<ReplyStatus>(static_cast<unsigned char>((*body)[0]));
  reply.text = body->substr(1);
  return reply;
}

}  // namespace trevalo
