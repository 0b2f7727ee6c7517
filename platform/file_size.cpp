#include <inic/platform/file_size.h>

#include <inic/platform/file_api.h>
#include <inic/platform/types.h>

namespace inic::platform {

bool GetFileSizeEx(HANDLE file, std::int64_t* fileSize) {
  std::uint32_t high = 0;
  // The sentinel is also the low part of a real size: only the error that comes with it tells.
  SetLastError(ERROR_SUCCESS);
  const std::uint32_t low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
  *fileSize = static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
  return true;
}

}  // namespace inic::platform
