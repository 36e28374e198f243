// System error codes that the deliverables set, test and show.
//
// The values are facts other programs and stored texts rely on: they are the
// numbers the original platform uses, so they must never change.
#ifndef TREVALO_PLATFORM_ERROR_CODES_H_
#define TREVALO_PLATFORM_ERROR_CODES_H_

#include <cstdint>

namespace platform {

// clang-format off
inline constexpr uint32_t ERROR_SUCCESS             = 0;
inline constexpr uint32_t ERROR_INVALID_FUNCTION    = 1;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND      = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND      = 3;
inline constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERROR_ACCESS_DENIED       = 5;
inline constexpr uint32_t ERROR_INVALID_HANDLE      = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY   = 8;
inline constexpr uint32_t ERROR_BAD_FORMAT          = 11;
inline constexpr uint32_t ERROR_INVALID_DATA        = 13;
inline constexpr uint32_t ERROR_OUTOFMEMORY         = 14;
inline constexpr uint32_t ERROR_NO_MORE_FILES       = 18;
inline constexpr uint32_t ERROR_WRITE_FAULT         = 29;
inline constexpr uint32_t ERROR_READ_FAULT          = 30;
inline constexpr uint32_t ERROR_GEN_FAILURE         = 31;
inline constexpr uint32_t ERROR_SHARING_VIOLATION   = 32;
inline constexpr uint32_t ERROR_LOCK_VIOLATION      = 33;
inline constexpr uint32_t ERROR_HANDLE_EOF          = 38;
inline constexpr uint32_t ERROR_NOT_SUPPORTED       = 50;
inline constexpr uint32_t ERROR_BAD_NETPATH         = 53;
inline constexpr uint32_t ERROR_FILE_EXISTS         = 80;
inline constexpr uint32_t ERROR_INVALID_PARAMETER   = 87;
inline constexpr uint32_t ERROR_OPEN_FAILED         = 110;
inline constexpr uint32_t ERROR_DISK_FULL           = 112;
inline constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERROR_INVALID_NAME        = 123;
inline constexpr uint32_t ERROR_MOD_NOT_FOUND       = 126;
inline constexpr uint32_t ERROR_PROC_NOT_FOUND      = 127;
inline constexpr uint32_t ERROR_DIR_NOT_EMPTY       = 145;
inline constexpr uint32_t ERROR_BAD_PATHNAME        = 161;
inline constexpr uint32_t ERROR_ALREADY_EXISTS      = 183;
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_MORE_DATA           = 234;
inline constexpr uint32_t ERROR_NO_MORE_ITEMS       = 259;
inline constexpr uint32_t ERROR_DIRECTORY           = 267;
inline constexpr uint32_t ERROR_NOACCESS            = 998;
inline constexpr uint32_t ERROR_CANTOPEN            = 1011;
inline constexpr uint32_t ERROR_CANTREAD            = 1012;
inline constexpr uint32_t ERROR_CANTWRITE           = 1013;
inline constexpr uint32_t ERROR_REGISTRY_CORRUPT    = 1015;
inline constexpr uint32_t ERROR_KEY_DELETED         = 1018;
inline constexpr uint32_t ERROR_KEY_HAS_CHILDREN    = 1020;
inline constexpr uint32_t ERROR_DLL_INIT_FAILED     = 1114;
inline constexpr uint32_t ERROR_INTERNAL_DB_CORRUPTION = 1358;
inline constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr uint32_t ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr uint32_t ERROR_MR_MID_NOT_FOUND    = 317;
inline constexpr uint32_t RPC_S_SERVER_UNAVAILABLE  = 1722;
// clang-format on

}  // namespace platform

#endif  // TREVALO_PLATFORM_ERROR_CODES_H_
