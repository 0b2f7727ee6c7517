// Our headers come first: <windows.h> defines macros with the same names as our constants.
#include <inic/platform/error_text.h>
#include <inic/platform/types.h>

#include <windows.h>

#include <cstdio>

namespace inic::platform {

std::uint32_t LastSystemError() noexcept {
  return static_cast<std::uint32_t>(::GetLastError());
}

char* FormatErrorText(std::uint32_t error_code, char* buffer, std::size_t size) noexcept {
  if (buffer == nullptr || size == 0) return buffer;
  buffer[0] = '\0';
  wchar_t wide[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error_code, 0, wide, 512, nullptr);
  // The system's texts end with a full stop and a line break, which a message line has no use for.
  while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' ||
                        wide[length - 1] == L' ' || wide[length - 1] == L'.')) {
    --length;
  }
  int bytes = 0;
  if (length > 0) {
    bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), buffer,
                                  static_cast<int>(size - 1), nullptr, nullptr);
  }
  if (bytes <= 0) {
    std::snprintf(buffer, size, "error %lu", static_cast<unsigned long>(error_code));
  } else {
    buffer[bytes] = '\0';
  }
  return buffer;
}

}  // namespace inic::platform
