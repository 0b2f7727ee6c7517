// The ports' part of LargeBuffer: memory mapped straight from the system for large buffers.
#pragma once

#include <cstddef>

namespace platform {

// At least bytes of fresh memory, mapped and advised to use huge pages, with the mapped size in
// mapped; null when the buffer is too small to gain from it or nothing could be mapped.
void* MapLarge(std::size_t bytes, std::size_t& mapped) noexcept;
// Gives back what MapLarge returned.
void UnmapLarge(void* data, std::size_t mapped) noexcept;

}  // namespace platform
