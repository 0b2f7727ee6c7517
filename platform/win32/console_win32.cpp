// The console sink on Windows. Our headers come first: <windows.h> defines macros with the same
// names as our constants.
//
// On a console the text goes out as UTF-16 through WriteConsoleW, so every character shows
// whatever the console's code page. Redirected to a file or a pipe it goes out as UTF-8, the one
// byte encoding that loses nothing, through the C runtime's stream: in its default text mode each
// line feed becomes CR LF there, as every Windows console program's output does.
#include <inic/platform/console_format.h>
#include <inic/platform/error_line.h>
#include <inic/platform/win32/win32_support.h>

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

namespace inic::platform {
namespace {

bool WriteToConsole(HANDLE console, const std::u16string& text) {
  for (std::size_t done = 0; done < text.size();) {
    // Console writes are limited in size; a part of 8192 units is safe on every version.
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(console, win32::Wide(text.data() + done), part, &written, nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool WriteConsoleText(std::FILE* stream, const std::u16string& text) {
  // Whatever the stream still holds goes first, so the output keeps its order.
  if (std::fflush(stream) != 0) return false;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    return WriteToConsole(handle, text);
  }
  const std::string bytes = ConsoleUtf8Bytes(text);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return false;
  return std::fflush(stream) == 0;
}

}  // namespace inic::platform

namespace inic::platform {

// Names are UTF-16 here: a lone surrogate stands for no byte.
const utf8::Errors kErrorLineSurrogates = utf8::Errors::kReplace;

bool WriteErrorLineBytes(const char* bytes, std::size_t size) noexcept {
  constexpr std::size_t kMostBytes = 16384;
  if (size == 0 || size > kMostBytes) return false;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr)));
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    wchar_t units[kMostBytes];
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), units,
                                            static_cast<int>(kMostBytes));
    DWORD written = 0;
    return count > 0 &&
           ::WriteConsoleW(handle, units, static_cast<DWORD>(count), &written, nullptr);
  }
  // Redirected, the line ends as the C runtime's text mode ends every line.
  char line[kMostBytes + 1];
  std::memcpy(line, bytes, size - 1);
  line[size - 1] = '\r';
  line[size] = '\n';
  DWORD written = 0;
  return ::WriteFile(handle, line, static_cast<DWORD>(size + 1), &written, nullptr) &&
         written == size + 1;
}

}  // namespace inic::platform
