// Faulting in a large buffer's fresh memory on several threads before one thread fills it.
#pragma once

#include <cstddef>

namespace inic::platform {

// Writes to every page of the size bytes at data on up to threads threads, this one included,
// before a read fills them: the system's first touch of fresh memory, slow and a page at a time,
// is then spread over them instead of left to the one thread of the read. A thread that cannot
// start, for want of memory as much as by the system's refusal, leaves its share to the others.
void TouchPages(void* data, std::size_t size, unsigned threads);

}  // namespace inic::platform
