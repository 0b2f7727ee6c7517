// The save of a large document on several threads. Runs of sections are encoded into buffers of
// their own by the one encoder (serialize_entry over a memory_writer), and the buffers are
// written in document order, so the bytes are exactly those of serialize_map over the whole.
//
// Internal to SaveBinary; the thread count and the size of a run are parameters so that tests
// can force a split.
#pragma once

#include <cstdint>
#include <functional>

#include "ini/ini_section.h"
#include "stg/archive.h"

namespace kel::stg {

// Keys in a run of sections encoded as one buffer: about 256 KB of a language file.
inline constexpr std::uint32_t save_run_keys = 2048;

// The threads worth using to save sections: 1 when they make too few runs to gain from threads,
// else bounded by the processors available.
unsigned save_threads_for(const SectionMap& sections);

// Writes sections to out as serialize_map does, the records encoded on up to threads threads
// (this one included) in runs of about run_keys keys. At most two runs a thread are held
// encoded at a time; a section of more than two runs' keys is encoded by this thread straight
// into out when its turn comes. After each write, wrote is told how many bytes have gone to out
// so far. A thread that cannot be started leaves its share to the others. Raises what the
// encoder or out raise, once every thread has stopped.
void serialize_sections_in_runs(archive& out, SectionMap& sections, unsigned threads,
                                std::uint32_t run_keys,
                                const std::function<void(std::uint64_t)>& wrote);

}  // namespace kel::stg
