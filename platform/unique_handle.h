// The one owner of a file handle: whoever holds it closes the handle, on every way out.
#pragma once

#include <utility>

#include <inic/platform/file_api.h>
#include <inic/platform/types.h>

namespace inic::platform {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

  // Gives the handle up without closing it.
  HANDLE release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  // Closes the handle held, if any, and holds handle instead. False when the close failed, with
  // CloseHandle's error; true, the last error untouched, when nothing was held.
  bool reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
    const HANDLE old = std::exchange(handle_, handle);
    return old == INVALID_HANDLE_VALUE || CloseHandle(old);
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace inic::platform
