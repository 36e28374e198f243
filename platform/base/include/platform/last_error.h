// The calling thread's last error: the system code that the most recent
// failing call left behind. Shared by every library of the process.
#ifndef TREVALO_PLATFORM_LAST_ERROR_H_
#define TREVALO_PLATFORM_LAST_ERROR_H_

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace platform {

uint32_t GetLastError();
void SetLastError(uint32_t code);

// Maps an errno value to the closest system error code.
uint32_t ErrorFromErrno(int errno_value);

// The failure an errno value stands for: its system code, and a message
// "<what>: <the errno's text>".
Status ErrnoStatus(int errno_value, const std::string& what);

}  // namespace platform

#endif  // TREVALO_PLATFORM_LAST_ERROR_H_
