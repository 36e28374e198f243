// The thread's last error and the errno mapping.
#include "platform/last_error.h"

#include <cerrno>
#include <cstring>

#include "platform/error_codes.h"

namespace platform {
namespace {
thread_local uint32_t last_error = ERROR_SUCCESS;
}  // namespace

uint32_t GetLastError() { return last_error; }
void SetLastError(uint32_t code) { last_error = code; }

uint32_t ErrorFromErrno(int errno_value) {
  switch (errno_value) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;        // no such file or directory
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;       // a path element is not a directory
    case EMFILE:                                     // too many open files
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:                                     // permission denied
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:                                     // no space left on device
    case EDQUOT:                                     // the user's quota is used up
    case EFBIG: return ERROR_DISK_FULL;              // past the file size limit
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EISDIR: return ERROR_ACCESS_DENIED;         // a directory opened as a file
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN: return ERROR_LOCK_VIOLATION;         // a lock held elsewhere
    case EIO: return ERROR_GEN_FAILURE;               // the device failed
    case ESRCH: return ERROR_INVALID_PARAMETER;       // no such process
    default: return ERROR_GEN_FAILURE;
  }
}

Status ErrnoStatus(int errno_value, const std::string& what) {
  return Status::Error(ErrorFromErrno(errno_value), what + ": " + std::strerror(errno_value));
}

}  // namespace platform
