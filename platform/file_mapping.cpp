/*
 * Keeps a mapping's address and length together: Map drops the old mapping before it records a new
 * pair, and a move empties its source, so one object answers for the pages.
 */
#include <inic/platform/file_mapping.h>

#include <cstdint>
#include <utility>

#include <inic/platform/types.h>

namespace inic::platform {

bool FileMapping::Map(HANDLE file, std::uint64_t size) {
  Unmap();
  if (size == 0) {
    // Nothing to map, and Windows refuses to map an empty file.
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  // With a 32-bit size_t, a size of 4 GiB would be cast to 0 below.
  if (size > SIZE_MAX) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const auto bytes = static_cast<std::size_t>(size);
  data_ = MapPages(file, bytes);
  if (data_ == nullptr) return false;
  size_ = bytes;
  SetLastError(ERROR_SUCCESS);
  return true;
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  // A self-move would otherwise unmap the pages it should keep.
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace inic::platform
