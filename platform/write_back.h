// Starting the write-back of a file's bytes while more are still being written, so that the
// flush at the end of a save waits for little.
#pragma once

#include <cstdint>

#include <inic/platform/types.h>

namespace inic::platform {

// Asks the system to start writing the bytes [offset, offset + size) of the file to its device
// without waiting for them. Only a hint: it may do nothing, and it never fails.
void StartWriteBack(HANDLE file, std::uint64_t offset, std::uint64_t size) noexcept;

}  // namespace inic::platform
