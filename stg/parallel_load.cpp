#include "stg/parallel_load.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/processors.h"
#include "stg/compiled_document.h"
#include "stg/compiled_format.h"
#include "stg/memory_reader.h"

namespace kel::stg {
namespace {

// More threads than this mostly wait for memory.
constexpr unsigned most_threads = 8;
// Bytes of image a thread must have to fill for it to pay for its start and join.
constexpr std::uint64_t bytes_per_thread = std::uint64_t{2} << 20;

// Sections [first, end), whose records are the bytes [begin, stop) of the image.
struct run {
  std::uint32_t first;
  std::uint32_t end;
  std::size_t begin;
  std::size_t stop;
};

// Cuts the sections into runs of about run_bytes as the walk meets them, and keeps why a walk
// stopped short.
struct run_finder : RecordVisitor {
  std::size_t run_bytes = 0;
  std::vector<run> runs;
  std::uint32_t count = 0;
  bool too_long = false;

  bool OnSections(std::uint32_t n) {
    count = n;
    return true;
  }
  bool OnSection(std::uint32_t index, std::size_t offset, std::uint32_t, Utf16Bytes, Utf16Bytes,
                 std::uint32_t) {
    if (runs.empty() || offset - runs.back().begin >= run_bytes) {
      if (!runs.empty()) runs.back().end = index;
      runs.push_back({index, index, offset, offset});
    }
    return true;
  }
  void OnError(const FormatError& error) { too_long = error.too_long; }

  void finish(std::size_t end) {
    if (runs.empty()) return;
    runs.back().end = count;
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) runs[k].stop = runs[k + 1].begin;
    runs.back().stop = end;
  }
};

// What the threads of one load share: which run is next, and the first failure.
class run_queue {
 public:
  run_queue(SectionMap& sections, const std::uint8_t* image, const std::vector<run>& runs,
            const platform::LargeBuffer* source)
      : sections_(sections), image_(image), runs_(runs), source_(source) {}
  run_queue(const run_queue&) = delete;
  run_queue& operator=(const run_queue&) = delete;

  // Fills runs until none is left or one has failed.
  void work() noexcept {
    for (;;) {
      if (stopped_.load(std::memory_order_relaxed)) return;
      const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
      if (k >= runs_.size()) return;
      try {
        fill(runs_[k]);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_ == nullptr) failure_ = std::current_exception();
        stopped_.store(true, std::memory_order_relaxed);
      }
    }
  }

  // Only once every thread has stopped.
  const std::exception_ptr& failure() const { return failure_; }

 private:
  void fill(const run& r) {
    memory_reader reader(image_ + r.begin, r.stop - r.begin);
    for (std::uint32_t i = r.first; i < r.end; ++i)
      serialize_entry(reader, inic::detail::MapAccess::MutableAt(sections_, i));
    if (source_ != nullptr) source_->ReleasePages(image_ + r.begin, image_ + r.stop);
  }

  SectionMap& sections_;
  const std::uint8_t* image_;
  const std::vector<run>& runs_;
  const platform::LargeBuffer* source_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::exception_ptr failure_;
};

// Runs the queue on this thread and up to threads - 1 others, and joins them on every way out.
void work_on_threads(run_queue& queue, unsigned threads) {
  std::vector<std::jthread> helpers;
  try {
    helpers.reserve(threads - 1);
  } catch (const std::bad_alloc&) {
    threads = 1;
  }
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&queue] { queue.work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  queue.work();
}

}  // namespace

unsigned load_threads_for(std::uint64_t size) {
  const std::uint64_t by_size = size / bytes_per_thread;
  if (by_size < 2) return 1;
  const unsigned threads = std::min(platform::AvailableProcessors(), most_threads);
  return static_cast<unsigned>(std::min<std::uint64_t>(threads, by_size));
}

bool load_sections_in_runs(SectionMap& sections, const std::uint8_t* image, std::size_t size,
                           unsigned threads, std::size_t run_bytes,
                           const platform::LargeBuffer* source) {
  run_finder finder;
  finder.run_bytes = std::max<std::size_t>(run_bytes, 1);
  std::size_t end = 0;
  // The walk refuses what the sequential load's bounds refuse, at the same counts and lengths.
  if (!WalkRecords(image, size, finder, &end)) {
    if (finder.too_long) throw std::length_error("string too long to load");
    return false;
  }
  finder.finish(end);
  inic::detail::MapAccess::ResizeForLoad(sections, finder.count);
  if (sections.Empty()) {
    sections.Clear();
    return true;
  }
  run_queue queue(sections, image, finder.runs, source);
  work_on_threads(queue, std::max(threads, 1u));
  if (queue.failure() != nullptr) {
    sections = SectionMap();
    std::rethrow_exception(queue.failure());
  }
  sections.Rehash(BucketCountFor(sections.Count()));
  return true;
}

}  // namespace kel::stg
