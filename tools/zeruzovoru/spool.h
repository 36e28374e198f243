// Spool: a run's listing kept on disk rather than in memory. Records are
// written one after another, then read back in order by as many readers as
// need them, each at its own pace; memory holds a buffer per writer and
// reader, whatever the number of records.
#ifndef TREVALO_ZERUZOVORU_SPOOL_H_
#define TREVALO_ZERUZOVORU_SPOOL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace zeruzovoru {

class Spool {
 public:
  // An empty spool in directory. Its file has no name, so nothing is left
  // behind however the process ends, and only the user may open it: the
  // records hold the paths of the user's documents.
  static platform::Result<Spool> Create(const std::string& directory);

  Spool(Spool&& other) noexcept;
  Spool& operator=(Spool&& other) noexcept;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool();

  // Adds record after the others; it may stay in a buffer until Finish.
  platform::Status Append(std::string_view record);
  // Writes out the buffer: the records are ready to read. REQUIRES: no
  // Append after it.
  platform::Status Finish() { return Flush(); }
  // Records appended.
  uint64_t size() const { return size_; }

  class Reader {
   public:
    // The next record, into *record; false after the last.
    platform::Result<bool> Next(std::string* record);

   private:
    friend class Spool;
    explicit Reader(int fd) : fd_(fd) {}
    // Makes the buffer hold at least n bytes from pos_; false at the end.
    platform::Result<bool> Fill(size_t n);

    int fd_;
    uint64_t end_ = 0;    // file offset just past the buffer
    std::string buffer_;
    size_t pos_ = 0;      // next unread byte in buffer_
  };
  // A reader from the first record; it must not outlive the spool.
  // REQUIRES: Finish returned.
  Reader Read() const { return Reader(fd_); }

 private:
  explicit Spool(int fd) : fd_(fd) {}
  platform::Status Flush();

  int fd_ = -1;
  std::string buffer_;  // appended, not yet written
  uint64_t size_ = 0;
};

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_SPOOL_H_
