// The mbox scanner: one pass over the bytes, a line at a time.
#include "mbox_scan.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trvmail {
namespace {

constexpr char kFrom[] = "From ";
// Must equal the length of kFrom without its terminator, since matched_ indexes kFrom.
constexpr int kFromLength = 5;
constexpr size_t kBufferBytes = 1 << 16;
// 64-bit FNV-1a: cheap, and any change of a message's bytes changes it.
constexpr uint64_t kFnvBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// One FNV-1a step: XOR the byte in, then multiply by the prime.
uint64_t Mix(uint64_t hash, char c) { return (hash ^ static_cast<unsigned char>(c)) * kFnvPrime; }

}  // namespace

// Fewer than five bytes never match.
bool LooksLikeMbox(const char* bytes, size_t size) {
  return size >= kFromLength && std::memcmp(bytes, kFrom, kFromLength) == 0;
}

MboxScanner::MboxScanner(int fd, uint64_t start)
    : fd_(fd), buffer_(kBufferBytes), buffer_offset_(start), line_start_(start) {}

// Moves buffer_offset_ past the scanned bytes before reading the next piece; a read error sets
// both error_ and eof_, so every later call returns false at once.
bool MboxScanner::Fill() {
  if (eof_ || error_ != 0) return false;
  buffer_offset_ += used_;
  used_ = at_ = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(buffer_offset_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    used_ = static_cast<size_t>(n);
    return true;
  }
}

int MboxScanner::Next(MboxMessage* out) {
  for (;;) {
    if (at_ == used_ && !Fill()) break;
    const char c = buffer_[at_];
    const uint64_t offset = buffer_offset_ + at_;
    ++at_;
    hash_ = Mix(hash_, c);
    // matched_ counts the leading bytes of this line that match "From "; a mismatch sets it to -1
    // until the next newline resets it to 0.
    if (matched_ >= 0) {
      matched_ = c == kFrom[matched_] ? matched_ + 1 : -1;
      if (matched_ == kFromLength) {
        matched_ = -1;
        const bool finished = open_;
        MboxMessage done = current_;
        if (finished) {
          // The end drops a blank line just before the new "From " line, but never falls before
          // the body: for "hi\n\nFrom b", end is the offset of the empty line.
          done.end = previous_line_blank_ && previous_line_start_ >= done.body ? previous_line_start_
                                                                               : line_start_;
          // Covers every byte from this message's "From " line up to this line, the blank
          // separator included.
          done.fingerprint = hash_at_line_start_;
        }
        open_ = true;
        in_from_line_ = true;
        // The body begins after "From " for now and moves past the line's newline once it is seen;
        // the new hash restarts with the five matched bytes.
        current_ = MboxMessage{line_start_, offset + 1, offset + 1, 0};
        hash_ = kFnvBasis;
        for (int i = 0; i < kFromLength; ++i) hash_ = Mix(hash_, kFrom[i]);
        if (finished) {
          *out = done;
          return 1;
        }
      }
    }
    if (c == '\n') {
      // A line that is empty, or holds only "\r", counts as blank.
      const bool blank = offset == line_start_ || (offset == line_start_ + 1 && last_byte_ == '\r');
      if (in_from_line_) {
        current_.body = offset + 1;
        in_from_line_ = false;
      }
      previous_line_start_ = line_start_;
      previous_line_blank_ = blank;
      line_start_ = offset + 1;
      matched_ = 0;
      hash_at_line_start_ = hash_;
    }
    last_byte_ = c;
  }
  if (error_ != 0) return -error_;
  if (!open_) return 0;
  open_ = false;
  const uint64_t file_end = buffer_offset_ + used_;
  *out = current_;
  // The file ended inside the "From " line, so the body is empty.
  if (in_from_line_) out->body = file_end;
  // A last line that is blank separates the message from whatever an
  // appending writer adds next.
  const bool ends_blank = line_start_ == file_end && previous_line_blank_ &&
                          previous_line_start_ >= out->body;
  out->end = ends_blank ? previous_line_start_ : file_end;
  out->fingerprint = hash_;
  return 1;
}

}  // namespace trvmail
