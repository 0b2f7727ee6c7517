#include "platform/write_back.h"

namespace platform {

// The cache manager writes behind on its own; there is nothing to start.
void StartWriteBack(HANDLE, std::uint64_t, std::uint64_t) noexcept {}

}  // namespace platform
