// Our headers come first: <windows.h> defines macros with the same names as our constants.
#include <inic/platform/file_mapping.h>
#include <inic/platform/types.h>
#include <inic/platform/unique_handle.h>

#include <windows.h>

#include <cstdint>

namespace inic::platform {

const std::uint8_t* FileMapping::MapPages(HANDLE file, std::size_t bytes) {
  const HANDLE created = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (created == nullptr) return nullptr;
  UniqueHandle mapping(created);
  void* address = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, bytes);
  const DWORD error = ::GetLastError();
  // The view keeps the mapping object alive.
  mapping.reset();
  if (address == nullptr) ::SetLastError(error);
  return static_cast<const std::uint8_t*>(address);
}

void FileMapping::Release(std::size_t, std::size_t) const {
  // Windows trims a process's working set by itself under memory pressure.
}

void FileMapping::Unmap() {
  if (data_ == nullptr) return;
  ::UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace inic::platform
