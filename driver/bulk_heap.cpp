// The global allocation functions of the inic executable. A compile makes about two million
// small allocations (every name, key and value is a string of its own) and frees them all at
// the end; a general-purpose heap spends a quarter of the compile on them. Here small blocks
// come from one region per size class: an allocation takes the head of its class's free list or
// the next block of the region, a free pushes the block back, and no block carries a header.
// Once a class has used a few megabytes its region is backed by huge pages, which saves most of
// a page fault per 4 KB. Larger blocks, aligned ones and everything after a failure to reserve
// the regions go to malloc.
//
// The program is single-threaded, and so is this. Builds with sanitizers keep the runtime's own
// allocation functions, which check every access.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && UINTPTR_MAX > 0xFFFFFFFFu
#include <sys/mman.h>

namespace {

constexpr std::size_t kGranule = 16;  // the alignment that operator new promises
constexpr std::size_t kLargestSmall = 1024;
constexpr std::size_t kClasses = kLargestSmall / kGranule;
// Address space, not memory: only what is used is ever backed.
constexpr std::size_t kClassSpan = std::size_t{1} << 32;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// A class that has used this much is likely to use much more.
constexpr std::size_t kHugeAfter = std::size_t{512} << 10;

struct FreeBlock {
  FreeBlock* next;
};

struct SizeClass {
  char* next;  // the next block never handed out; null before the regions exist
  char* end;
  FreeBlock* free;
  bool huge;
};

// Constant-initialised, so usable by allocations made before main.
char* regions = nullptr;
bool unavailable = false;
SizeClass classes[kClasses];

bool Reserve() {
  if (unavailable) return false;
  void* base = ::mmap(nullptr, kClasses * kClassSpan, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) {
    unavailable = true;
    return false;
  }
  regions = static_cast<char*>(base);
  for (std::size_t c = 0; c < kClasses; ++c) {
    classes[c].next = regions + c * kClassSpan;
    classes[c].end = classes[c].next + kClassSpan;
  }
  return true;
}

bool Owns(const void* p) {
  const auto* byte = static_cast<const char*>(p);
  return regions != nullptr && byte >= regions && byte < regions + kClasses * kClassSpan;
}

// A block of at least size bytes (at most kLargestSmall), or null.
void* TakeSmall(std::size_t size) {
  if (regions == nullptr && !Reserve()) return nullptr;
  SizeClass& sizeClass = classes[size == 0 ? 0 : (size - 1) / kGranule];
  if (FreeBlock* block = sizeClass.free) {
    sizeClass.free = block->next;
    return block;
  }
  const std::size_t blockSize = (static_cast<std::size_t>(&sizeClass - classes) + 1) * kGranule;
  if (static_cast<std::size_t>(sizeClass.end - sizeClass.next) < blockSize) return nullptr;
  char* block = sizeClass.next;
  sizeClass.next += blockSize;
  if (!sizeClass.huge &&
      sizeClass.end - sizeClass.next < static_cast<std::ptrdiff_t>(kClassSpan - kHugeAfter)) {
    sizeClass.huge = true;
    const auto from =
        (reinterpret_cast<std::uintptr_t>(sizeClass.next) + kHugePage - 1) & ~(kHugePage - 1);
    ::madvise(reinterpret_cast<void*>(from),
              static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(sizeClass.end) - from),
              MADV_HUGEPAGE);
  }
  return block;
}

void* Allocate(std::size_t size) {
  if (size <= kLargestSmall) {
    if (void* block = TakeSmall(size)) return block;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void Free(void* p) {
  if (p == nullptr) return;
  if (!Owns(p)) {
    std::free(p);
    return;
  }
  const auto offset = static_cast<std::size_t>(static_cast<char*>(p) - regions);
  SizeClass& sizeClass = classes[offset / kClassSpan];
  auto* block = static_cast<FreeBlock*>(p);
  block->next = sizeClass.free;
  sizeClass.free = block;
}

// operator new's loop: on failure the new handler runs, or std::bad_alloc is raised.
void* AllocateOrThrow(std::size_t size) {
  for (;;) {
    if (void* p = Allocate(size)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return AllocateOrThrow(size);
  } catch (...) {
    return nullptr;
  }
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  if (align <= kGranule) return AllocateOrThrow(size);
  for (;;) {
    void* p = nullptr;
    if (::posix_memalign(&p, align, size == 0 ? 1 : size) == 0) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateAlignedOrNull(std::size_t size, std::align_val_t alignment) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedOrNull(size, alignment);
}

// Every form of delete frees by address: a block of the regions goes back to its class, any
// other came from malloc or posix_memalign.
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  Free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(p);
}

#endif
