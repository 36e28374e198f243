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
// Status::ok() tests only for code zero. ERROR_SUCCESS is therefore the only constant here that
// reads as success, and a Status built with any other one reports failure.
inline constexpr uint32_t ERROR_INVALID_FUNCTION    = 1;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND      = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND      = 3;
inline constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERROR_ACCESS_DENIED       = 5;
inline constexpr uint32_t ERROR_INVALID_HANDLE      = 6;
// ERROR_NOT_ENOUGH_MEMORY and ERROR_OUTOFMEMORY below are distinct numbers. A check for one does
// not match a failure that set the other.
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
// ERROR_HANDLE_EOF, ERROR_NO_MORE_FILES, ERROR_MORE_DATA and ERROR_NO_MORE_ITEMS name ends of data
// or partial results. They are still non-zero, so a Status carrying one is not ok(), and callers
// that expect them must compare code().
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
// Each name keeps its own number. Code that stores or compares these values relies on them, so a
// new entry needs an unused number.
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_NO_DATA             = 232;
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
// This entry sits out of numeric order. The order of the list means nothing, since each constant
// is separate and only its value counts.
inline constexpr uint32_t ERROR_MR_MID_NOT_FOUND    = 317;
// RPC_S_SERVER_UNAVAILABLE, ERROR_DS_UNAVAILABLE and ERROR_DS_SERVER_DOWN are three different
// numbers. A test for an unreachable server must name each one it means to catch.
inline constexpr uint32_t RPC_S_SERVER_UNAVAILABLE  = 1722;
inline constexpr uint32_t ERROR_CANCELLED           = 1223;
inline constexpr uint32_t ERROR_LOGON_FAILURE       = 1326;
inline constexpr uint32_t ERROR_OBJECT_ALREADY_EXISTS = 5010;
// The directory service's codes, as LDAP results reach the directory tools.
inline constexpr uint32_t ERROR_DS_NO_ATTRIBUTE_OR_VALUE      = 8202;
// The directory codes run from 8202 to 8260 with gaps at 8208 to 8211 and 8216 to 8223. No code
// can be computed from its neighbour's value, so always use the names.
inline constexpr uint32_t ERROR_DS_INVALID_ATTRIBUTE_SYNTAX   = 8203;
inline constexpr uint32_t ERROR_DS_ATTRIBUTE_TYPE_UNDEFINED   = 8204;
inline constexpr uint32_t ERROR_DS_ATTRIBUTE_OR_VALUE_EXISTS  = 8205;
inline constexpr uint32_t ERROR_DS_BUSY                       = 8206;
inline constexpr uint32_t ERROR_DS_UNAVAILABLE                = 8207;
inline constexpr uint32_t ERROR_DS_OBJ_CLASS_VIOLATION        = 8212;
inline constexpr uint32_t ERROR_DS_CANT_ON_NON_LEAF           = 8213;
inline constexpr uint32_t ERROR_DS_CANT_ON_RDN                = 8214;
inline constexpr uint32_t ERROR_DS_CANT_MOD_OBJ_CLASS         = 8215;
inline constexpr uint32_t ERROR_DS_OPERATIONS_ERROR           = 8224;
inline constexpr uint32_t ERROR_DS_PROTOCOL_ERROR             = 8225;
inline constexpr uint32_t ERROR_DS_TIMELIMIT_EXCEEDED         = 8226;
inline constexpr uint32_t ERROR_DS_SIZELIMIT_EXCEEDED         = 8227;
inline constexpr uint32_t ERROR_DS_ADMIN_LIMIT_EXCEEDED       = 8228;
// ERROR_DS_COMPARE_FALSE and ERROR_DS_COMPARE_TRUE report the outcome of a comparison, yet both
// are non-zero. A Status carrying either one is not ok(), and a caller must look at code() to tell
// them apart.
inline constexpr uint32_t ERROR_DS_COMPARE_FALSE              = 8229;
inline constexpr uint32_t ERROR_DS_COMPARE_TRUE               = 8230;
inline constexpr uint32_t ERROR_DS_AUTH_METHOD_NOT_SUPPORTED  = 8231;
inline constexpr uint32_t ERROR_DS_STRONG_AUTH_REQUIRED       = 8232;
inline constexpr uint32_t ERROR_DS_INAPPROPRIATE_AUTH         = 8233;
inline constexpr uint32_t ERROR_DS_AUTH_UNKNOWN               = 8234;
inline constexpr uint32_t ERROR_DS_REFERRAL                   = 8235;
inline constexpr uint32_t ERROR_DS_UNAVAILABLE_CRIT_EXTENSION = 8236;
inline constexpr uint32_t ERROR_DS_CONFIDENTIALITY_REQUIRED   = 8237;
inline constexpr uint32_t ERROR_DS_INAPPROPRIATE_MATCHING     = 8238;
inline constexpr uint32_t ERROR_DS_CONSTRAINT_VIOLATION       = 8239;
inline constexpr uint32_t ERROR_DS_NO_SUCH_OBJECT             = 8240;
inline constexpr uint32_t ERROR_DS_ALIAS_PROBLEM              = 8241;
inline constexpr uint32_t ERROR_DS_INVALID_DN_SYNTAX          = 8242;
inline constexpr uint32_t ERROR_DS_IS_LEAF                    = 8243;
inline constexpr uint32_t ERROR_DS_ALIAS_DEREF_PROBLEM        = 8244;
inline constexpr uint32_t ERROR_DS_UNWILLING_TO_PERFORM       = 8245;
inline constexpr uint32_t ERROR_DS_LOOP_DETECT                = 8246;
inline constexpr uint32_t ERROR_DS_NAMING_VIOLATION           = 8247;
inline constexpr uint32_t ERROR_DS_OBJECT_RESULTS_TOO_LARGE   = 8248;
inline constexpr uint32_t ERROR_DS_AFFECTS_MULTIPLE_DSAS      = 8249;
// ERROR_DS_SERVER_DOWN, ERROR_DS_LOCAL_ERROR and the codes around them are ordinary failures like
// the rest. Only their number tells them apart when they come back through GetLastError or
// Status::code().
inline constexpr uint32_t ERROR_DS_SERVER_DOWN                = 8250;
inline constexpr uint32_t ERROR_DS_LOCAL_ERROR                = 8251;
inline constexpr uint32_t ERROR_DS_ENCODING_ERROR             = 8252;
inline constexpr uint32_t ERROR_DS_DECODING_ERROR             = 8253;
inline constexpr uint32_t ERROR_DS_FILTER_UNKNOWN             = 8254;
inline constexpr uint32_t ERROR_DS_PARAM_ERROR                = 8255;
inline constexpr uint32_t ERROR_DS_NOT_SUPPORTED              = 8256;
inline constexpr uint32_t ERROR_DS_NO_RESULTS_RETURNED        = 8257;
inline constexpr uint32_t ERROR_DS_CONTROL_NOT_FOUND          = 8258;
inline constexpr uint32_t ERROR_DS_CLIENT_LOOP                = 8259;
inline constexpr uint32_t ERROR_DS_REFERRAL_LIMIT_EXCEEDED    = 8260;
// ERROR_DS_GENERIC_ERROR stands apart at 8341, outside the run above. Being inline constexpr,
// every constant has one definition however many files include this header. Its uint32_t type
// matches GetLastError, SetLastError and Status::code().
inline constexpr uint32_t ERROR_DS_GENERIC_ERROR              = 8341;
// clang-format on

}  // namespace platform

#endif  // TREVALO_PLATFORM_ERROR_CODES_H_
