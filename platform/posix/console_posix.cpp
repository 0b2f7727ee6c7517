// The console sink on POSIX systems: the text goes out as UTF-8 through the C stream.
#include "platform/console_format.h"

namespace platform {

bool WriteConsoleText(std::FILE* stream, const std::u16string& text) {
  const std::string bytes = ConsoleUtf8Bytes(text);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return false;
  // Flushed at once, so that standard output and standard error keep their order.
  return std::fflush(stream) == 0;
}

}  // namespace platform
