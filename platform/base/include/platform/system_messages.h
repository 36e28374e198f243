// The system's message texts for its error codes (error_codes.h), as
// GetSystemErrorString and messages shown to people quote them.
#ifndef TREVALO_PLATFORM_SYSTEM_MESSAGES_H_
#define TREVALO_PLATFORM_SYSTEM_MESSAGES_H_

#include <cstdint>

namespace platform {

// The text for code, ending in "\r\n" as system texts do; null when the
// code has no message.
const char* SystemMessageText(uint32_t code);

}  // namespace platform

#endif  // TREVALO_PLATFORM_SYSTEM_MESSAGES_H_
