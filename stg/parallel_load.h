// The load of a large compiled image on several threads. One validating walk over the records
// finds where each section lies; runs of whole sections are then filled on the threads by the
// one decoder (serialize_entry over a memory_reader), and the section map is relinked once, so
// every map is built exactly as serialize_map over the whole image builds it.
//
// Internal to LoadBinary; the thread count and the size of a run are parameters so that tests
// can force a split.
#pragma once

#include <cstddef>
#include <cstdint>

#include <inic/ini/ini_section.h>
#include <inic/platform/types.h>

namespace inic::platform {
class LargeBuffer;
}

namespace kel::stg {

// Bytes of records in a run of sections filled as one piece of work: small, since the runs in
// flight are what the load holds of its image beyond the document.
inline constexpr std::size_t load_run_bytes = std::size_t{256} << 10;

// The threads worth using to load an image of size bytes: 1 when it is too small to gain from
// threads, else bounded by the processors available.
unsigned load_threads_for(std::uint64_t size);

// Reads size bytes of file from its start into buffer on up to threads threads (this one
// included), each taking pieces of 2 MB in turn, so that copying the bytes and the first touch
// of the buffer's fresh memory are shared among them. *got is how many bytes from the start
// came before the file ended. False when a read fails. A thread that cannot be started leaves
// its share to the others.
bool read_on_threads(inic::platform::HANDLE file, void* buffer, std::size_t size, unsigned threads,
                     std::size_t* got);

// Loads the image into sections, which must be empty, as serialize_map over a memory_reader of
// it does, on up to threads threads (this one included). False, with sections left empty, where
// that load raises input_too_short; std::length_error for a string longer than a load takes.
// With a source, the buffer the image lies in, each run's pages are given back once it is
// filled. A thread that cannot be started leaves its share to the others. Raises what filling
// raises (memory exhaustion), once every thread has stopped, with sections left empty.
bool load_sections_in_runs(SectionMap& sections, const std::uint8_t* image, std::size_t size,
                           unsigned threads, std::size_t run_bytes,
                           const inic::platform::LargeBuffer* source = nullptr);

}  // namespace kel::stg
