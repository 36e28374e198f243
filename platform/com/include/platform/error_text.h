// The system message table: the text of a result code, as the original
// platform's message formatting gives it for the system's own codes (no
// inserts, default language). Codes without a text, such as the directory
// provider's own E_ADS_* codes, have none.
#ifndef TREVALO_PLATFORM_ERROR_TEXT_H_
#define TREVALO_PLATFORM_ERROR_TEXT_H_

#include <optional>
#include <string>

#include "platform/hresult.h"

namespace platform {

// The text for a result code: a system error code of facility WIN32
// (0x8007xxxx) or one of the generic COM codes; nullopt when there is none.
// The text carries no line end.
std::optional<std::string> SystemErrorText(HRESULT code);

}  // namespace platform

#endif  // TREVALO_PLATFORM_ERROR_TEXT_H_
