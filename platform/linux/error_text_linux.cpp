#include <string.h>

#include <cerrno>
#include <cstdio>

#include <inic/platform/error_text.h>

namespace inic::platform {
namespace {

// Whichever strerror_r the C library declares: the GNU one may return a text of its own.
[[maybe_unused]] const char* Chosen(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* Chosen(const char* result, const char*) {
  return result;
}

}  // namespace

char* FormatErrorText(std::uint32_t error_code, char* buffer, std::size_t size) noexcept {
  if (buffer == nullptr || size == 0) return buffer;
  buffer[0] = '\0';
  const int saved = errno;
  const char* text = Chosen(::strerror_r(static_cast<int>(error_code), buffer, size), buffer);
  if (text == nullptr) {
    std::snprintf(buffer, size, "error %u", static_cast<unsigned>(error_code));
  } else if (text != buffer) {
    std::snprintf(buffer, size, "%s", text);
  }
  errno = saved;
  return buffer;
}

}  // namespace inic::platform
