#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include <inic/platform/memory_map.h>

namespace inic::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a buffer comes from the heap: mapping costs more than it saves.
constexpr std::size_t kMapAtLeast = std::size_t{4} << 20;

}  // namespace

// Maps bytes rounded up to whole huge pages, at a huge-page boundary, so that the system can
// back all of it with huge pages.
void* MapLarge(std::size_t bytes, std::size_t& mapped) noexcept {
  if (bytes < kMapAtLeast) return nullptr;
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
#if defined(MADV_HUGEPAGE)
  // Only advice: without huge pages the buffer still works, a page at a time.
  ::madvise(start + head, size, MADV_HUGEPAGE);
#endif
  mapped = size;
  return start + head;
}

void UnmapLarge(void* data, std::size_t mapped) noexcept {
  ::munmap(data, mapped);
}

void ReleaseMappedPages(void* start, std::size_t bytes) noexcept {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t first = (from + page - 1) & ~(page - 1);
  const std::uintptr_t end = (from + bytes) & ~(page - 1);
  // A page shared with bytes still in use stays.
  if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace inic::platform
