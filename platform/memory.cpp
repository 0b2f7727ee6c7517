/*
 * Owns one block of memory that comes from MapLarge or, when that returns null, from operator new.
 * A non-zero mapped_ marks a mapping, and Release picks the matching way to free it. Moves carry
 * pointer, size and mark together and empty the source, so the block is freed once.
 */
#include <inic/platform/memory.h>

#include <new>
#include <utility>

#include <inic/platform/memory_map.h>

namespace inic::platform {

LargeBuffer::LargeBuffer(std::size_t bytes) : size_(bytes) {
  data_ = MapLarge(bytes, mapped_);
  if (data_ == nullptr) data_ = ::operator new(bytes == 0 ? 1 : bytes);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void LargeBuffer::Release() {
  if (data_ == nullptr) return;
  if (mapped_ != 0) {
    UnmapLarge(data_, mapped_);
  } else {
    ::operator delete(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

void LargeBuffer::ReleasePages(const void* from, const void* to) const noexcept {
  if (mapped_ == 0 || from >= to) return;
  const auto* start = static_cast<const char*>(data_);
  const auto* first = static_cast<const char*>(from);
  const auto* last = static_cast<const char*>(to);
  // Checked against the size asked for, not the mapped one: a 5 MB buffer maps 6 MB, yet a range
  // ending past 5 MB is ignored whole, not clipped.
  if (first < start || last > start + size_) return;
  ReleaseMappedPages(const_cast<char*>(first), static_cast<std::size_t>(last - first));
}

}  // namespace inic::platform
