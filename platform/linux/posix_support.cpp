/*
 * Keeps one error per thread in two forms, a Windows code and the errno behind it, and turns
 * failed POSIX calls into both. FailWithError maps an errno through ErrorFromErrno and stores the
 * pair, while SetLastError stores a code alone and zeroes the errno. KeepLastError copies the pair
 * and errno itself, then restores them when its scope ends, so cleanup in between cannot hide the
 * first failure.
 */
#include <inic/platform/linux/posix_support.h>

#include <cerrno>
#include <string_view>

#include <inic/platform/error_text.h>
#include <inic/platform/path_encoding.h>

namespace inic::platform {
namespace {
thread_local std::uint32_t t_last_error = ERROR_SUCCESS;
// The errno behind t_last_error, which the Windows code cannot always tell apart (ENOSPC and
// EFBIG are both ERROR_DISK_FULL); 0 when the error came from no system call.
thread_local int t_system_error = 0;
}  // namespace

std::uint32_t GetLastError() {
  return t_last_error;
}
void SetLastError(std::uint32_t error) {
  t_last_error = error;
  t_system_error = 0;
}
std::uint32_t LastSystemError() noexcept {
  return static_cast<std::uint32_t>(t_system_error);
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
    // An errno not listed above, such as EIO, becomes a write fault even if it came from a read;
    // LastSystemError still gives the exact value.
    default:
      return ERROR_WRITE_FAULT;
  }
}

KeepLastError::KeepLastError() noexcept
    : last_error_(t_last_error), system_error_(t_system_error), errno_(errno) {}

KeepLastError::~KeepLastError() {
  t_last_error = last_error_;
  t_system_error = system_error_;
  errno = errno_;
}

bool FailWithErrno() {
  return FailWithError(errno);
}

bool FailWithError(int error) {
  t_last_error = ErrorFromErrno(error);
  t_system_error = error;
  // Some calls return their error instead of setting errno, so it is copied there for callers that
  // read errno next.
  errno = error;
  return false;
}

std::optional<std::string> NativePath(const char16_t* path) {
  if (path == nullptr) {
    FailWithError(EINVAL);
    return std::nullopt;
  }
  auto bytes = EncodeSystemBytes(std::u16string_view(path));
  if (!bytes) {
    SetLastError(ERROR_INVALID_NAME);
    // Must follow SetLastError, which zeroes this field.
    t_system_error = EILSEQ;
  }
  return bytes;
}

}  // namespace posix
}  // namespace inic::platform
