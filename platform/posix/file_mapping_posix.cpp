#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_mapping.h"
#include "platform/posix/posix_support.h"

namespace platform {

bool FileMapping::Map(HANDLE file, std::uint64_t size) {
  Unmap();
  if (size == 0) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  if (size > SIZE_MAX) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const auto bytes = static_cast<std::size_t>(size);
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  // The owner reads every page at once: one call sets up all of them instead of a fault per
  // few pages.
  flags |= MAP_POPULATE;
#endif
  void* address = ::mmap(nullptr, bytes, PROT_READ, flags, posix::DescriptorOf(file), 0);
  if (address == MAP_FAILED) return posix::FailWithErrno();
  data_ = static_cast<const std::uint8_t*>(address);
  size_ = bytes;
  SetLastError(ERROR_SUCCESS);
  return true;
}

void FileMapping::Unmap() {
  if (data_ == nullptr) return;
  ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform
