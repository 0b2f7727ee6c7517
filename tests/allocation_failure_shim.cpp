// A test-only library, loaded into a program with LD_PRELOAD, that makes one of its allocations
// fail, or one and every later one, so that a test can walk a run through every allocation:
//   INIC_FAIL_ALLOCATION=N          the Nth allocation (counting from 1) returns null
//   INIC_FAIL_PERSISTENTLY=1        and so does every one after it
//   INIC_ALLOCATION_COUNT_FILE=PATH receives, at exit, the number of allocations the run made
// malloc, calloc, realloc and the aligned functions count, from the start of main; free does not.
// Each passes on to the allocator the program would have used without this library: the C
// library's, or mimalloc's where the program links it (whose own entry points are counted too).
// What the C++ runtime sets aside before main (its reserve for raising exceptions) is the
// runtime's own affair and is never failed.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// The allocator behind this library; the C library's until the program's own is known.
struct Next {
  void* (*malloc)(std::size_t) = __libc_malloc;
  void* (*calloc)(std::size_t, std::size_t) = __libc_calloc;
  void* (*realloc)(void*, std::size_t) = __libc_realloc;
  void* (*memalign)(std::size_t, std::size_t) = __libc_memalign;
  void* (*mi_malloc)(std::size_t) = nullptr;
  void* (*mi_malloc_aligned)(std::size_t, std::size_t) = nullptr;
} next;

template <typename Function>
void Resolve(Function& function, const char* name) {
  if (void* found = ::dlsym(RTLD_NEXT, name)) function = reinterpret_cast<Function>(found);
}

// Before main and before the program's own allocations: what dlsym itself allocates comes from
// the C library and stays there.
__attribute__((constructor)) void ResolveNext() {
  Next resolved;
  Resolve(resolved.malloc, "malloc");
  Resolve(resolved.calloc, "calloc");
  Resolve(resolved.realloc, "realloc");
  Resolve(resolved.memalign, "memalign");
  Resolve(resolved.mi_malloc, "mi_malloc");
  Resolve(resolved.mi_malloc_aligned, "mi_malloc_aligned");
  next = resolved;
}

std::uint64_t failAt = 0;  // 0: none
bool persistent = false;
std::uint64_t made = 0;
bool configured = false;

std::uint64_t ParseCount(const char* text) {
  std::uint64_t value = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<std::uint64_t>(*text - '0');
  return value;
}

bool inMain = false;

// Counts one allocation; true when it is to fail.
bool Fails() {
  if (!inMain) return false;
  if (!configured) {
    configured = true;
    failAt = ParseCount(std::getenv("INIC_FAIL_ALLOCATION"));
    const char* always = std::getenv("INIC_FAIL_PERSISTENTLY");
    persistent = always != nullptr && always[0] == '1';
  }
  ++made;
  const bool fails = failAt != 0 && (made == failAt || (persistent && made > failAt));
  if (fails) errno = ENOMEM;
  return fails;
}

__attribute__((destructor)) void ReportCount() {
  const char* path = std::getenv("INIC_ALLOCATION_COUNT_FILE");
  if (path == nullptr) return;
  char digits[24];
  std::size_t n = sizeof digits;
  std::uint64_t value = made;
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file < 0) return;
  if (::write(file, digits + n, sizeof digits - n) < 0) {
  }
  ::close(file);
}

using Main = int (*)(int, char**, char**);
Main programMain = nullptr;

int CountingMain(int argc, char** argv, char** environment) {
  inMain = true;
  return programMain(argc, argv, environment);
}

}  // namespace

extern "C" {

// The C library's entry into the program, wrapped so that counting starts with main.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtldFini)(), void* stackEnd) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  programMain = main;
  return start(CountingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void* malloc(std::size_t size) {
  return Fails() ? nullptr : next.malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  return Fails() ? nullptr : next.calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
  return Fails() ? nullptr : next.realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Fails() ? nullptr : next.memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Fails() ? nullptr : next.memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  if (Fails()) return ENOMEM;
  void* pointer = next.memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *result = pointer;
  return 0;
}

// mimalloc's own entry points, which a program that links it may call directly.
void* mi_malloc(std::size_t size) {
  return Fails() || next.mi_malloc == nullptr ? nullptr : next.mi_malloc(size);
}

void* mi_malloc_aligned(std::size_t size, std::size_t alignment) {
  return Fails() || next.mi_malloc_aligned == nullptr ? nullptr
                                                      : next.mi_malloc_aligned(size, alignment);
}

}  // extern "C"
