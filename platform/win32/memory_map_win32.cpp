#include "platform/memory_map.h"

namespace platform {

// Large buffers come from the heap like small ones.
void* MapLarge(std::size_t, std::size_t&) noexcept {
  return nullptr;
}

void UnmapLarge(void*, std::size_t) noexcept {}

}  // namespace platform
