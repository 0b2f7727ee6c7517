#include "stg/directories.h"

#include "platform/file_api.h"
#include "platform/shell_path.h"

bool CreateParentDirectories(const char16_t* path) {
  if (path == nullptr) return true;
  const std::u16string_view whole(path);
  std::size_t last = std::u16string_view::npos;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (platform::IsPathSeparator(whole[i])) last = i;
  }
  if (last == std::u16string_view::npos) return true;
  return CreateDirectoryPath(std::u16string(whole.substr(0, last)));
}

bool CreateDirectoryPath(std::u16string dir) {
  std::size_t i = 0;
  while (i < dir.size() && platform::IsPathSeparator(dir[i])) ++i;
  for (; i < dir.size(); ++i) {
    if (!platform::IsPathSeparator(dir[i])) continue;
    // The copy ends at this separator for the call, then continues with the platform's own.
    dir[i] = u'\0';
    if (!EnsureDirectory(dir.c_str())) return false;
    dir[i] = platform::kPreferredSeparator;
  }
  return EnsureDirectory(dir.c_str());
}

bool EnsureDirectory(const char16_t* p) {
  if (IsDirectory(p) || platform::CreateDirectoryW(p, nullptr)) return true;
  // Another process may have made it meanwhile; that is as good as making it.
  return platform::GetLastError() == platform::ERROR_ALREADY_EXISTS && IsDirectory(p);
}

bool IsDirectory(const char16_t* p) {
  const std::uint32_t attributes = platform::GetFileAttributesW(p);
  return attributes != platform::INVALID_FILE_ATTRIBUTES &&
         (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}
