// Our header comes first: <windows.h> defines macros with the same names as our constants.
#include <inic/platform/processors.h>

#include <windows.h>

#include <bit>
#include <cstdint>
#include <thread>

namespace inic::platform {

unsigned AvailableProcessors() noexcept {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace inic::platform
