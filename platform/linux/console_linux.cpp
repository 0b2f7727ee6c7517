// The console sink on Linux: the text goes out as UTF-8 through the C stream.
#include <unistd.h>

#include <cerrno>

#include <inic/platform/console_format.h>
#include <inic/platform/error_line.h>

namespace inic::platform {

bool WriteConsoleText(std::FILE* stream, const std::u16string& text) {
  const std::string bytes = ConsoleUtf8Bytes(text);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return false;
  // Flushed at once, so that standard output and standard error keep their order.
  return std::fflush(stream) == 0;
}

// A lone surrogate U+DC80..U+DCFF stands for a byte of a name that was not UTF-8.
const utf8::Errors kErrorLineSurrogates = utf8::Errors::kEscapeBytes;

bool WriteErrorLineBytes(const char* bytes, std::size_t size) noexcept {
  // Straight to the descriptor: the C stream may need memory for its buffer.
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace inic::platform
