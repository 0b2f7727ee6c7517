// Helpers over the POSIX calls, shared by the Linux port of the platform layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <inic/platform/types.h>

namespace inic::platform::posix {

// The error code that stands for an errno value.
std::uint32_t ErrorFromErrno(int error);

// Sets the last error from errno and returns false, for one-line failure paths.
bool FailWithErrno();
// The same for an errno value that a call gave.
bool FailWithError(int error);

// Puts the last error, and the errno behind it, back as they were when it was made: for the calls
// that tidy up after a failure.
class KeepLastError {
 public:
  KeepLastError() noexcept;
  ~KeepLastError();
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

 private:
  std::uint32_t last_error_;
  int system_error_;
  int errno_;
};

// The path as the operating system's bytes; empty (and the last error set) when the path cannot
// name a file.
std::optional<std::string> NativePath(const char16_t* path);

inline int DescriptorOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}
inline HANDLE HandleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor));
}

}  // namespace inic::platform::posix
