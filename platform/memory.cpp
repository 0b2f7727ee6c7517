#include "platform/memory.h"

#include <new>
#include <utility>

#include "platform/memory_map.h"

namespace platform {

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

}  // namespace platform
