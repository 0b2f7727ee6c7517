// The save of a large document on several threads. Runs of sections are encoded into buffers of
// their own by the one encoder (serialize_entry over a memory_writer), and the buffers are
// written in document order, so the bytes are exactly those of serialize_map over the whole.
//
// Internal to SaveBinary; the thread count and the size of a run are parameters so that tests
// can force a split.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <inic/ini/ini_section.h>
#include <inic/stg/archive.h>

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

// The bytes serialize_map writes of sections, so that a file's size is known before its first
// byte.
std::uint64_t compiled_size(const SectionMap& sections);

// Sections [first, end), whose records begin offset bytes into the compiled file.
struct placed_run {
  std::uint32_t first;
  std::uint32_t end;
  std::uint64_t offset;
};

// The runs of about run_keys keys (a section's header counting as one) that the sections fall
// into, in order, and the bytes of the whole compiled file, sized on up to threads threads.
struct run_layout {
  std::vector<placed_run> runs;
  std::uint64_t total = 0;
};
run_layout lay_out_runs(const SectionMap& sections, std::uint32_t run_keys, unsigned threads);

// Writes what serialize_map writes of sections, in a file of layout.total bytes: the section
// count at offset 0 and each run at its offset, encoded by the one encoder on up to threads
// threads (this one included), each through buffers of 128 KB however large a section (two a
// helper thread, taken at once), and written through write_at by this thread alone, in file
// order. wrote is told, on this thread, each time the bytes from the file's start up to a run's
// end are all written. False when a write failed; what the file holds is then unknown. Raises
// what the encoder raises, once every thread has stopped; a thread that cannot be started leaves
// its share to the others.
bool write_runs_at(
    const run_layout& layout, SectionMap& sections, unsigned threads,
    const std::function<bool(std::uint64_t offset, const void* data, std::uint32_t size)>& write_at,
    const std::function<void(std::uint64_t)>& wrote);

}  // namespace kel::stg
