// Memory for the few large buffers of a load (a file's bytes, its decoded text).
#pragma once

#include <cstddef>

#include <inic/platform/export.h>

namespace inic::platform {

// An uninitialised buffer of a fixed size, released with its owner. Where the system offers it,
// a large buffer is mapped directly and advised to use huge pages: that saves a page fault per
// 4 KB, which is most of what filling a fresh 100 MB buffer costs. Raises std::bad_alloc.
class INIC_EXPORT LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(std::size_t bytes);
  ~LargeBuffer() { Release(); }
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  void* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Frees the memory now; the buffer is then empty.
  void Release();
  // Gives the system back the whole pages within [from, to), bytes of this buffer that its owner
  // will not read again (they may read as zero afterwards). Only a hint: it does nothing for a
  // buffer from the heap. Threads may give back disjoint ranges at the same time.
  void ReleasePages(const void* from, const void* to) const noexcept;

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped for it; 0 when it came from the heap
};

}  // namespace inic::platform
