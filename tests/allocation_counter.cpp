/*
 * Replaces the global operator new and operator delete of the program it is linked into, so that
 * allocations can be counted and made to fail. Every form of new ends in Allocate and every form
 * of delete in Free, which use the C heap and, while the calling thread's counter is armed, keep
 * its figures. A scope arms that counter with a plan, is asked for the figures while it lives, and
 * disarms it when destroyed. Scope and allocations meet only in this per-thread state, so a scope
 * must be used on the thread that made it.
 */
#include <inic/tests/allocation_counter.h>

#ifndef _WIN32

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

struct Counter {
  bool armed = false;
  test::AllocationPlan plan;
  std::uint64_t made = 0;
  bool failed = false;
  std::size_t largest = 0;
  std::size_t live = 0;
  std::size_t peak = 0;
};

thread_local Counter counter;

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  if (counter.armed) {
    ++counter.made;
    if (size > counter.largest) counter.largest = size;
    // made is already raised here, so it is at least 1 and a fail_at of 0 never matches; the
    // persistent case has to rule out 0 itself, or every request would fail. With fail_at 3,
    // requests 1 and 2 succeed and 3 fails; 4 onwards fail only if persistent.
    if (counter.made == counter.plan.fail_at ||
        (counter.plan.persistent && counter.plan.fail_at != 0 &&
         counter.made > counter.plan.fail_at)) {
      counter.failed = true;
      return nullptr;
    }
  }
  // malloc may return null for 0 bytes, which the callers would take for exhausted memory.
  if (size == 0) size = 1;
  void* pointer = nullptr;
  // The forms of new without an alignment pass 0 and so take malloc.
  if (alignment <= alignof(std::max_align_t)) {
    pointer = std::malloc(size);
  } else if (::posix_memalign(&pointer, alignment, size) != 0) {
    pointer = nullptr;
  }
  if (counter.armed && pointer != nullptr) {
    counter.live += ::malloc_usable_size(pointer);
    if (counter.live > counter.peak) counter.peak = counter.live;
  }
  return pointer;
}

void Free(void* pointer) noexcept {
  if (counter.armed && pointer != nullptr) {
    // Blocks from before the scope count down from nothing.
    const std::size_t size = ::malloc_usable_size(pointer);
    // Stops at 0, as the unsigned count would otherwise wrap and ruin peak: with live at 100,
    // freeing 160 leaves 0.
    counter.live -= size < counter.live ? size : counter.live;
  }
  std::free(pointer);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* pointer = Allocate(size, alignment)) return pointer;
  throw std::bad_alloc();
}

}  // namespace

namespace test {

AllocationScope::AllocationScope(AllocationPlan plan) {
  // The values follow the order of Counter's fields. One counter serves the thread, so a scope
  // opened inside another starts the figures afresh.
  counter = Counter{true, plan, 0, false, 0, 0, 0};
}
AllocationScope::~AllocationScope() {
  counter.armed = false;
}
std::uint64_t AllocationScope::made() const {
  return counter.made;
}
bool AllocationScope::failed() const {
  return counter.failed;
}
std::size_t AllocationScope::largest() const {
  return counter.largest;
}
std::size_t AllocationScope::peak() const {
  return counter.peak;
}

}  // namespace test

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
// Size and alignment can be ignored in every form, since free takes blocks from malloc and
// posix_memalign alike.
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
