// The executable's side of the allocator choice (cmake/allocator.cmake). Linking mimalloc replaces
// malloc and free for the whole process; the global operators new and delete below send the C++
// allocations to it directly. They are the program's own rather than mimalloc's, whose C build
// aborts the process when memory runs out: these run the new handler and raise std::bad_alloc,
// as the standard's do, so that the driver can report the failure.
#include <inic/driver/allocator.h>

#if defined(INIC_ALLOCATOR_MIMALLOC)
#include <mimalloc.h>

#include <cstddef>
#include <new>

namespace {

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  for (;;) {
    void* p = alignment <= alignof(std::max_align_t) ? mi_malloc(size)
                                                     : mi_malloc_aligned(size, alignment);
    if (p != nullptr) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  try {
    return AllocateOrThrow(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

std::size_t Alignment(std::align_val_t alignment) {
  return static_cast<std::size_t>(alignment);
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, kPlain);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, kPlain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, Alignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, Alignment(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, Alignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, Alignment(alignment));
}

// mimalloc frees by address, whatever the form of delete.
void operator delete(void* p) noexcept {
  mi_free(p);
}
void operator delete[](void* p) noexcept {
  mi_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  mi_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  mi_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  mi_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  mi_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  mi_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  mi_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  mi_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  mi_free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  mi_free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  mi_free(p);
}
#endif

namespace inic {

void ConfigureAllocator() {
#if defined(INIC_ALLOCATOR_MIMALLOC)
  // A large compile faults in a few hundred megabytes of document; 2 MB pages, where the system
  // offers them, save most of a page fault per 4 KB. Set here rather than through the
  // environment, so that a run does not depend on it.
  mi_option_set_enabled(mi_option_large_os_pages, true);
  // eager_commit_delay stays at 1, though a thread's first segment committed whole would take
  // those pages too and fault a tenth as often: each parse thread's partly used 2 MB pages then
  // add 2-4 MB to the peak, which on 8 threads passes 2.3 times the text (bench/README).
#endif
}

}  // namespace inic
