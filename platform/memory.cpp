#include "platform/memory.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {
namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a buffer comes from the heap: mapping costs more than it saves.
constexpr std::size_t kMapAtLeast = std::size_t{4} << 20;

// Maps bytes rounded up to whole huge pages, at a huge-page boundary, and asks for huge pages.
// Null when nothing could be mapped.
void* MapHuge(std::size_t bytes, std::size_t& mapped) {
  const std::size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  if (size < bytes) return nullptr;
  const std::size_t span = size + kHugePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(raw);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::size_t head = ((address + kHugePage - 1) & ~(kHugePage - 1)) - address;
  if (head != 0) ::munmap(start, head);
  if (span - head - size != 0) ::munmap(start + head + size, span - head - size);
  // Only advice: without huge pages the buffer still works, a page at a time.
  ::madvise(start + head, size, MADV_HUGEPAGE);
  mapped = size;
  return start + head;
}
#endif

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) : size_(bytes) {
#if defined(__linux__)
  if (bytes >= kMapAtLeast) data_ = MapHuge(bytes, mapped_);
#endif
  if (data_ == nullptr) data_ = ::operator new(bytes == 0 ? 1 : bytes);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      released_(std::exchange(other.released_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

void LargeBuffer::ReleaseFront(std::size_t bytes) {
#if defined(__linux__)
  const std::size_t end = (bytes < mapped_ ? bytes : mapped_) & ~(kHugePage - 1);
  if (end <= released_) return;
  ::madvise(static_cast<char*>(data_) + released_, end - released_, MADV_DONTNEED);
  released_ = end;
#else
  (void)bytes;
#endif
}

void LargeBuffer::Release() {
  if (data_ == nullptr) return;
#if defined(__linux__)
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    ::operator delete(data_);
  }
#else
  ::operator delete(data_);
#endif
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
  released_ = 0;
}

}  // namespace platform
