// Status and Result<T>: how fallible calls inside the platform and our own
// C++ report failure. No exceptions leave platform/.
#ifndef TREVALO_PLATFORM_STATUS_H_
#define TREVALO_PLATFORM_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success

  // A failure with a system error code (error_codes.h) and a message that
  // names what failed (path, key, name).
  static Status Error(uint32_t code, std::string message) { return Status(code, std::move(message)); }

  bool ok() const { return code_ == 0; }
  uint32_t code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Status(uint32_t code, std::string message) : code_(code), message_(std::move(message)) {}
  uint32_t code_ = 0;
  std::string message_;
};

// A value or the Status of the failure that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Status status) : status_(std::move(status)) {}  // NOLINT
  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  // REQUIRES: ok()
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace platform

#endif  // TREVALO_PLATFORM_STATUS_H_
