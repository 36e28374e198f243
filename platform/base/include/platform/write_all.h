// Writing a whole buffer to a file descriptor, through short writes and
// interrupted calls.
#ifndef TREVALO_PLATFORM_WRITE_ALL_H_
#define TREVALO_PLATFORM_WRITE_ALL_H_

#include <string_view>

namespace platform {

// Writes all of data to fd; false, with errno set, when a write fails.
bool WriteAll(int fd, std::string_view data);

}  // namespace platform

#endif  // TREVALO_PLATFORM_WRITE_ALL_H_
