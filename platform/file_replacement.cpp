// What replacing a file does once it is open, the same on every platform over the layer's own file
// calls; only Open is each platform's.
#include "platform/file_replacement.h"

#include "platform/file_api.h"

namespace platform {

FileReplacement::~FileReplacement() {
  Abandon();
}

bool FileReplacement::Commit() {
  if (handle_ == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const bool closed = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (temporary_.empty()) return closed;
  const bool moved =
      closed && MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!moved) {
    const std::uint32_t error = GetLastError();
    RemoveTemporary();
    SetLastError(error);
  }
  temporary_.clear();
  return moved;
}

void FileReplacement::Abandon() {
  if (handle_ != INVALID_HANDLE_VALUE) {
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  if (!temporary_.empty()) {
    RemoveTemporary();
    temporary_.clear();
  }
}

}  // namespace platform
