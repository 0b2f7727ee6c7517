#include <inic/stg/directories.h>

#include <inic/platform/file_api.h>
#include <inic/platform/shell_path.h>

namespace kel::stg {

bool CreateParentDirectories(const char16_t* path) {
  if (path == nullptr) return true;
  const std::u16string_view whole(path);
  std::size_t last = std::u16string_view::npos;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (inic::platform::IsPathSeparator(whole[i])) last = i;
  }
  if (last == std::u16string_view::npos) return true;
  return CreateDirectoryPath(std::u16string(whole.substr(0, last)));
}

bool CreateDirectoryPath(std::u16string dir) {
  std::size_t i = 0;
  while (i < dir.size() && inic::platform::IsPathSeparator(dir[i])) ++i;
  for (; i < dir.size(); ++i) {
    if (!inic::platform::IsPathSeparator(dir[i])) continue;
    // The copy ends at this separator for the call, then continues with the platform's own.
    dir[i] = u'\0';
    if (!EnsureDirectory(dir.c_str())) return false;
    dir[i] = inic::platform::kPreferredSeparator;
  }
  return EnsureDirectory(dir.c_str());
}

bool EnsureDirectory(const char16_t* p) {
  if (IsDirectory(p) || inic::platform::CreateDirectoryW(p, nullptr)) return true;
  // Another process may have made it meanwhile; that is as good as making it.
  return inic::platform::GetLastError() == inic::platform::ERROR_ALREADY_EXISTS && IsDirectory(p);
}

bool IsDirectory(const char16_t* p) {
  const std::uint32_t attributes = inic::platform::GetFileAttributesW(p);
  return attributes != inic::platform::INVALID_FILE_ATTRIBUTES &&
         (attributes & inic::platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace kel::stg
