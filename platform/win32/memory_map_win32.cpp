#include <inic/platform/memory_map.h>

namespace inic::platform {

// Large buffers come from the heap like small ones.
void* MapLarge(std::size_t, std::size_t&) noexcept {
  return nullptr;
}

void UnmapLarge(void*, std::size_t) noexcept {}

// Nothing is mapped, so nothing is given back early.
void ReleaseMappedPages(void*, std::size_t) noexcept {}

}  // namespace inic::platform
