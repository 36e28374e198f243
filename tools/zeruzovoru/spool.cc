// The spool's file.
//
// File := record*
// record := u32 n (little-endian) | n bytes
#include "spool.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/write_all.h"

namespace zeruzovoru {
namespace {

using platform::Result;
using platform::Status;

// Appends collect this much before a write, and each read asks for at least this much.
constexpr size_t kBufferBytes = 64 * 1024;
constexpr size_t kLengthBytes = 4;

// A file in directory without a name. Some file systems (network ones
// among them) cannot make one: there it is named, and unnamed at once.
int OpenNameless(const std::string& directory) {
  // O_TMPFILE makes a file with no name that vanishes on close; EOPNOTSUPP or EISDIR means the
  // file system cannot, and any other failure is returned as it is.
  int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::string path = directory + "/.zeruzovoru-listing-XXXXXX";
  fd = mkostemp(path.data(), O_CLOEXEC);  // mode 0600
  // Unlinked at once, the file stays open through fd but leaves nothing behind in directory.
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

Status Damaged() {
  return Status::Error(platform::ERROR_INVALID_DATA, "the run's listing ends inside a record");
}

}  // namespace

Result<Spool> Spool::Create(const std::string& directory) {
  int fd = OpenNameless(directory);
  if (fd < 0) return platform::ErrnoStatus(errno, "cannot keep the run's listing in " + directory);
  return Spool(fd);
}

Spool::Spool(Spool&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)), size_(other.size_) {}

Spool& Spool::operator=(Spool&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(buffer_, other.buffer_);
  std::swap(size_, other.size_);
  return *this;
}

Spool::~Spool() {
  if (fd_ >= 0) close(fd_);
}

Status Spool::Append(std::string_view record) {
  // The length goes first as four little-endian bytes: a 300-byte record (0x12C) is headed by 2C
  // 01 00 00.
  const auto n = static_cast<uint32_t>(record.size());
  const char head[kLengthBytes] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                                   static_cast<char>(n >> 24)};
  buffer_.append(head, kLengthBytes).append(record);
  ++size_;
  // Records still in buffer_ are not in the file until Flush writes them.
  return buffer_.size() >= kBufferBytes ? Flush() : Status();
}

Status Spool::Flush() {
  if (!platform::WriteAll(fd_, buffer_)) return platform::ErrnoStatus(errno, "cannot write the run's listing");
  buffer_.clear();
  return Status();
}

// Makes n unread bytes available from pos_: consumed bytes are dropped first, then the file is
// read at end_, its offset of the next unread byte, in pieces of at least 64 kB; false means the
// file ended first.
Result<bool> Spool::Reader::Fill(size_t n) {
  if (buffer_.size() - pos_ >= n) return true;
  buffer_.erase(0, pos_);
  pos_ = 0;
  while (buffer_.size() < n) {
    const size_t had = buffer_.size();
    const size_t want = std::max(n - had, kBufferBytes);
    buffer_.resize(had + want);
    const ssize_t got = pread(fd_, buffer_.data() + had, want, static_cast<off_t>(end_));
    // Shrinks back to the bytes actually read, so a short or failed pread leaves no stale tail.
    buffer_.resize(had + std::max<ssize_t>(got, 0));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return platform::ErrnoStatus(errno, "cannot read the run's listing back");
    if (got == 0) return false;
    end_ += static_cast<uint64_t>(got);
  }
  return true;
}

Result<bool> Spool::Reader::Next(std::string* record) {
  Result<bool> head = Fill(kLengthBytes);
  if (!head.ok()) return head.status();
  // Ending exactly at a record boundary is the normal end; one to three leftover bytes cannot be a
  // head.
  if (!head.value()) return pos_ == buffer_.size() ? Result<bool>(false) : Damaged();
  const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data() + pos_);
  // The top byte is widened before its shift so that it never lands in int's sign bit.
  const size_t n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<size_t>(b[3]) << 24;
  pos_ += kLengthBytes;
  Result<bool> body = Fill(n);
  if (!body.ok()) return body.status();
  // The file ends before the n bytes its head promised.
  if (!body.value()) return Damaged();
  record->assign(buffer_, pos_, n);
  pos_ += n;
  return true;
}

}  // namespace zeruzovoru
