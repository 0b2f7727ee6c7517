/*
 * Holds each thread's last error and translates errno into the Windows codes that GetLastError
 * reports. System calls that fail go through FailWithErrno; NativePath sets its own codes, since
 * its failures involve no errno.
 */
#include "platform/posix/posix_support.h"

#include <cerrno>
#include <string_view>

#include "platform/path_encoding.h"

namespace platform {
namespace {
thread_local std::uint32_t t_last_error = ERROR_SUCCESS;
}  // namespace

std::uint32_t GetLastError() {
  return t_last_error;
}
void SetLastError(std::uint32_t error) {
  t_last_error = error;
}

namespace posix {

std::uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    // Any errno not listed above reports as a write fault, whatever the call was doing.
    default:
      return ERROR_WRITE_FAULT;
  }
}

// Call it before anything else can change errno. The constant false lets a bool function fail with
// a single return statement.
bool FailWithErrno() {
  SetLastError(ErrorFromErrno(errno));
  return false;
}

std::optional<std::string> NativePath(const char16_t* path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto bytes = EncodeSystemBytes(std::u16string_view(path));
  // On success the last error keeps its earlier value.
  if (!bytes) SetLastError(ERROR_INVALID_NAME);
  return bytes;
}

}  // namespace posix
}  // namespace platform
