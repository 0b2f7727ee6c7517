// A test-only library, loaded into a program with LD_PRELOAD, that makes one of its allocations
// fail, or one and every later one, so that a test can walk a run through every allocation:
//   INIC_FAIL_ALLOCATION=N          the Nth allocation (counting from 1) returns null
//   INIC_FAIL_PERSISTENTLY=1        and so does every one after it
//   INIC_ALLOCATION_COUNT_FILE=PATH receives, at exit, the number of allocations the run made
//   INIC_THREAD_START_FILE=PATH     receives, at exit, a line for each thread the run asked for:
//                                   the allocations made when it was asked for, and when it
//                                   began to run (0 when it never did)
// malloc, calloc, realloc and the aligned functions count, from the start of main and on every
// thread; free does not.
// Each passes on to the allocator the program would have used without this library: the C
// library's, or mimalloc's where the program links it (whose own entry points are counted too).
// What the C++ runtime sets aside before main (its reserve for raising exceptions) is the
// runtime's own affair and is never failed.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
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
  int (*pthread_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) = nullptr;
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
  Resolve(resolved.pthread_create, "pthread_create");
  next = resolved;
}

// Set before main, while the program has one thread.
std::uint64_t failAt = 0;  // 0: none
bool persistent = false;
bool inMain = false;
// Threads that the program starts allocate too.
std::atomic<std::uint64_t> made{0};

std::uint64_t ParseCount(const char* text) {
  std::uint64_t value = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<std::uint64_t>(*text - '0');
  return value;
}

// Counts one allocation; true when it is to fail.
bool Fails() {
  if (!inMain) return false;
  const std::uint64_t count = made.fetch_add(1, std::memory_order_relaxed) + 1;
  const bool fails = failAt != 0 && (count == failAt || (persistent && count > failAt));
  if (fails) errno = ENOMEM;
  return fails;
}

// The threads asked for, in fixed storage: recording one must not allocate.
struct ThreadStart {
  std::uint64_t asked = 0;
  std::atomic<std::uint64_t> began{0};
  void* (*routine)(void*) = nullptr;
  void* argument = nullptr;
};
constexpr int kMostThreadStarts = 4096;
ThreadStart threadStarts[kMostThreadStarts];
std::atomic<int> threadStartCount{0};

void* BeginThread(void* start) {
  auto* const recorded = static_cast<ThreadStart*>(start);
  recorded->began.store(made.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return recorded->routine(recorded->argument);
}

// Appends value in decimal to line at *length.
void AppendDecimal(char* line, std::size_t* length, std::uint64_t value) {
  char digits[24];
  std::size_t n = sizeof digits;
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (; n < sizeof digits; ++n) line[(*length)++] = digits[n];
}

void WriteLine(int file, const char* line, std::size_t length) {
  if (::write(file, line, length) < 0) {
  }
}

__attribute__((destructor)) void Report() {
  if (const char* path = std::getenv("INIC_ALLOCATION_COUNT_FILE")) {
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0) {
      char line[24];
      std::size_t length = 0;
      AppendDecimal(line, &length, made.load());
      WriteLine(file, line, length);
      ::close(file);
    }
  }
  if (const char* path = std::getenv("INIC_THREAD_START_FILE")) {
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0) {
      const int count =
          threadStartCount.load() < kMostThreadStarts ? threadStartCount.load() : kMostThreadStarts;
      for (int i = 0; i < count; ++i) {
        char line[64];
        std::size_t length = 0;
        AppendDecimal(line, &length, threadStarts[i].asked);
        line[length++] = ' ';
        AppendDecimal(line, &length, threadStarts[i].began.load());
        line[length++] = '\n';
        WriteLine(file, line, length);
      }
      ::close(file);
    }
  }
}

using Main = int (*)(int, char**, char**);
Main programMain = nullptr;

int CountingMain(int argc, char** argv, char** environment) {
  failAt = ParseCount(std::getenv("INIC_FAIL_ALLOCATION"));
  const char* always = std::getenv("INIC_FAIL_PERSISTENTLY");
  persistent = always != nullptr && always[0] == '1';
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

// Every thread start is recorded, whether or not the system grants it.
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) {
  const int index = threadStartCount.fetch_add(1);
  if (index >= kMostThreadStarts) return next.pthread_create(thread, attributes, routine, argument);
  ThreadStart& start = threadStarts[index];
  start.asked = made.load(std::memory_order_relaxed);
  start.routine = routine;
  start.argument = argument;
  return next.pthread_create(thread, attributes, BeginThread, &start);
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
