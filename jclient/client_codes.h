// The client's result codes, written into replies as signed decimals.
#ifndef TREVALO_JCLIENT_CLIENT_CODES_H_
#define TREVALO_JCLIENT_CLIENT_CODES_H_

#include <cstdint>

namespace jclient {

// clang-format off
inline constexpr uint32_t kInvalidArgument  = 0xE0040200;  // also an engine code
// Engine codes run on consecutively from kInvalidArgument in the low byte. Only their values are
// used here.
inline constexpr uint32_t kEngineCode1      = 0xE0040201;
inline constexpr uint32_t kEngineCode2      = 0xE0040202;
inline constexpr uint32_t kEngineEndCode    = 0xE0040203;
inline constexpr uint32_t kEngineCode4      = 0xE0040204;
inline constexpr uint32_t kEngineCode5      = 0xE0040205;
// Written as a signed decimal, like every code with the top bit set it is negative: 0xE0040200,
// for example, prints as -536608256.
inline constexpr uint32_t kFieldWithoutColon = 0xE0040207;
inline constexpr uint32_t kFieldQuoting     = 0xE0040208;
inline constexpr uint32_t kGenericFailure   = 0xE0040213;
inline constexpr uint32_t kBadFromDate      = 0xE0040214;
inline constexpr uint32_t kBadToDate        = 0xE0040215;
inline constexpr uint32_t kRunProgramFailed = 0xE0040216;
inline constexpr uint32_t kOutOfMemory      = 0xE0040217;
inline constexpr uint32_t kNothingFound     = 0xE0040218;
inline constexpr uint32_t kIndexUnavailable = 0xE0040219;
inline constexpr uint32_t kIndexCorrupt     = 0xE004021A;
// clang-format on

// System codes the engine answers with.
inline constexpr uint32_t kSysInvalidHandle = 6;
// These system codes are small positive numbers, unlike the client codes above, so in a reply the
// sign separates the two kinds.
inline constexpr uint32_t kSysNoMemory = 8;
inline constexpr uint32_t kSysOpenFailed = 110;
inline constexpr uint32_t kSysInsufficientBuffer = 122;
inline constexpr uint32_t kSysNoData = 232;
inline constexpr uint32_t kSysNoMoreItems = 259;
inline constexpr uint32_t kSysCorrupt = 1358;

}  // namespace jclient

#endif  // TREVALO_JCLIENT_CLIENT_CODES_H_
