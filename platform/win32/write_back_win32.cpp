#include <inic/platform/write_back.h>

namespace inic::platform {

// The cache manager writes behind on its own; there is nothing to start.
void StartWriteBack(HANDLE, std::uint64_t, std::uint64_t) noexcept {}

}  // namespace inic::platform
