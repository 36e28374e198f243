// Finding the messages of an mbox file without parsing them. An mbox is a
// series of messages, each beginning with a line "From <sender> <date>" at
// the start of the file or of a line; a line of a message that begins with
// "From " is written quoted (">From "), so such a line always begins the
// next message. The blank line before it separates the two and belongs to
// neither.
//
// The scanner reads the file once, front to back, in pieces, so a mailbox
// of any size costs one pass and a fixed amount of memory.
#ifndef TREVALO_AGENTS_MAIL_MBOX_SCAN_H_
#define TREVALO_AGENTS_MAIL_MBOX_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trvmail {

struct MboxMessage {
  uint64_t offset = 0;       // its "From " line
  uint64_t body = 0;         // the first byte after that line: the message proper
  uint64_t end = 0;          // one past its last byte, the separating blank line left out
  uint64_t fingerprint = 0;  // of every byte from offset to the next message
};

// True when the bytes begin as an mbox does.
bool LooksLikeMbox(const char* bytes, size_t size);

class MboxScanner {
 public:
  // Scans fd (not owned, kept open by the caller) from start, which is
  // expected to begin a "From " line.
  MboxScanner(int fd, uint64_t start);
  MboxScanner(const MboxScanner&) = delete;
  MboxScanner& operator=(const MboxScanner&) = delete;

  // 1 and the next message; 0 when there is none left; a negative errno
  // when the file cannot be read.
  int Next(MboxMessage* out);

 private:
  // Reads on; false at the end of the file. A read error sets error_.
  bool Fill();

  int fd_;
  std::vector<char> buffer_;
  size_t used_ = 0, at_ = 0;  // bytes in buffer_, bytes of them scanned
  uint64_t buffer_offset_;    // file offset of buffer_[0]
  int error_ = 0;
  bool eof_ = false;
  // The message being scanned.
  bool open_ = false;
  MboxMessage current_;
  bool in_from_line_ = false;
  // Where the line being scanned began and how much of "From " it matched
  // (-1: it does not begin so); where the line before it began and whether
  // it was blank; the fingerprint so far and up to the line's start.
  uint64_t line_start_;
  int matched_ = 0;
  uint64_t previous_line_start_ = 0;
  bool previous_line_blank_ = false;
  char last_byte_ = '\n';
  uint64_t hash_ = 0, hash_at_line_start_ = 0;
};

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MBOX_SCAN_H_
