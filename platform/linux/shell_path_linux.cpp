#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <inic/platform/linux/posix_support.h>
#include <inic/platform/path_encoding.h>
#include <inic/platform/shell_path.h>

namespace inic::platform {

const std::size_t kPathCapacity = PATH_MAX;
const char16_t kPreferredSeparator = u'/';

bool IsPathSeparator(char16_t unit) {
  return unit == u'/';
}

std::uint32_t GetCurrentDirectoryW(std::uint32_t bufferLength, char16_t* buffer) {
  std::string bytes(PATH_MAX, '\0');
  while (::getcwd(bytes.data(), bytes.size()) == nullptr) {
    if (errno != ERANGE) {
      posix::FailWithErrno();
      return 0;
    }
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(std::strlen(bytes.c_str()));
  const std::u16string units = DecodeSystemBytes(bytes);
  const auto length = static_cast<std::uint32_t>(units.size());
  // Too small: the size needed with the NUL, and the buffer is left alone.
  if (buffer == nullptr || length >= bufferLength) return length + 1;
  units.copy(buffer, units.size());
  buffer[length] = u'\0';
  return length;
}

char16_t* PathCombineW(char16_t* destination, const char16_t* directory, const char16_t* file) {
  if (destination == nullptr || (directory == nullptr && file == nullptr)) {
    if (destination != nullptr) destination[0] = u'\0';
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string_view dir = directory != nullptr ? directory : u"";
  const std::u16string_view name = file != nullptr ? file : u"";
  const bool replaces = !name.empty() && name.front() == u'/';
  const bool absolute = replaces || (!dir.empty() && dir.front() == u'/');

  std::vector<std::u16string_view> segments;
  const auto walk = [&](std::u16string_view path) {
    for (std::size_t start = 0; start < path.size();) {
      std::size_t end = path.find(u'/', start);
      if (end == std::u16string_view::npos) end = path.size();
      const std::u16string_view segment = path.substr(start, end - start);
      start = end + 1;
      if (segment.empty() || segment == u".") continue;
      if (segment == u"..") {
        if (!segments.empty() && segments.back() != u"..") {
          segments.pop_back();
          continue;
        }
        // Above the root there is nothing to go to; a relative path keeps its way up.
        if (absolute) continue;
      }
      segments.push_back(segment);
    }
  };
  if (!replaces) walk(dir);
  walk(name);

  // Built apart from destination, which may be the directory's own buffer.
  std::u16string result = absolute ? u"/" : u"";
  for (const std::u16string_view segment : segments) {
    if (!result.empty() && result.back() != u'/') result.push_back(u'/');
    result.append(segment);
  }
  if (result.empty() && !(dir.empty() && name.empty())) result.push_back(u'.');
  // A trailing separator says the path names a directory, which the kernel holds it to.
  const std::u16string_view last = name.empty() ? dir : name;
  if (!last.empty() && last.back() == u'/' && result.back() != u'/') result.push_back(u'/');

  // The system's limit counts the bytes it is given, not UTF-16 units.
  const auto bytes = EncodeSystemBytes(result);
  if (result.size() >= kPathCapacity || (bytes && bytes->size() >= kPathCapacity)) {
    destination[0] = u'\0';
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  result.copy(destination, result.size());
  destination[result.size()] = u'\0';
  return destination;
}

}  // namespace inic::platform
