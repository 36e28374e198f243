// UniqueFd: owns one file descriptor and closes it.
#ifndef TREVALO_PLATFORM_UNIQUE_FD_H_
#define TREVALO_PLATFORM_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  // A moved-from UniqueFd holds -1, so its destructor closes nothing.
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  // Self-move keeps the descriptor: release sets fd_ to -1 first, so reset closes nothing before
  // taking the descriptor back.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // The caller then owns the descriptor and must close it.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace platform

#endif  // TREVALO_PLATFORM_UNIQUE_FD_H_
