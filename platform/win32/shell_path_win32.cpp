// Current directory and path joining over the real Windows API. Our headers come first:
// <windows.h> defines macros with the same names as our constants.
#include <inic/platform/shell_path.h>
#include <inic/platform/types.h>
#include <inic/platform/win32/win32_support.h>

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <shlwapi.h>

namespace inic::platform {

// PathCombineW writes at most MAX_PATH units, its NUL included.
const std::size_t kPathCapacity = MAX_PATH;
const char16_t kPreferredSeparator = u'\\';

bool IsPathSeparator(char16_t unit) {
  return unit == u'\\' || unit == u'/';
}

std::uint32_t GetCurrentDirectoryW(std::uint32_t bufferLength, char16_t* buffer) {
  return ::GetCurrentDirectoryW(bufferLength, win32::Wide(buffer));
}

char16_t* PathCombineW(char16_t* destination, const char16_t* directory, const char16_t* file) {
  wchar_t* result =
      ::PathCombineW(win32::Wide(destination), win32::Wide(directory), win32::Wide(file));
  if (result == nullptr) {
    // Not every version of the call clears the destination when the result does not fit.
    if (destination != nullptr) destination[0] = u'\0';
    return nullptr;
  }
  return destination;
}

}  // namespace inic::platform
