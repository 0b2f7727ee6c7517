// The ports' part of LargeBuffer: memory mapped straight from the system for large buffers.
#pragma once

#include <cstddef>

namespace inic::platform {

// At least bytes of fresh memory, mapped and advised to use huge pages, with the mapped size in
// mapped; null when the buffer is too small to gain from it or nothing could be mapped.
void* MapLarge(std::size_t bytes, std::size_t& mapped) noexcept;
// Gives back what MapLarge returned.
void UnmapLarge(void* data, std::size_t mapped) noexcept;
// Lets the system take back the whole pages within the bytes at start, inside a mapping of
// MapLarge; they read as zero afterwards.
void ReleaseMappedPages(void* start, std::size_t bytes) noexcept;

}  // namespace inic::platform
