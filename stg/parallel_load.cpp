#include <inic/stg/parallel_load.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include <inic/ini/map_access.h>
#include <inic/platform/file_api.h>
#include <inic/platform/helper_threads.h>
#include <inic/platform/memory.h>
#include <inic/platform/processors.h>
#include <inic/stg/compiled_codec.h>
#include <inic/stg/compiled_format.h>
#include <inic/stg/memory_reader.h>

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

// The runs the walk has found, for the threads to fill while it goes on, and the first failure.
class run_queue {
 public:
  run_queue(SectionMap& sections, const std::uint8_t* image,
            const inic::platform::LargeBuffer* source)
      : sections_(sections), image_(image), source_(source) {}
  run_queue(const run_queue&) = delete;
  run_queue& operator=(const run_queue&) = delete;

  // For the walk: a run all of whose records it has walked.
  void publish(const run& r) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      runs_.push_back(r);
    }
    found_.notify_one();
  }

  // No run will come any more: the walk is done, or it failed and nothing more is to be filled.
  void end(bool stop) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      if (stop) stopped_.store(true, std::memory_order_relaxed);
    }
    found_.notify_all();
  }

  // Fills runs until none is left or the load has stopped.
  void work() noexcept {
    for (;;) {
      run r{};
      {
        std::unique_lock<std::mutex> lock(mutex_);
        found_.wait(lock, [&] {
          return stopped_.load(std::memory_order_relaxed) || next_ < runs_.size() || ended_;
        });
        if (stopped_.load(std::memory_order_relaxed) || next_ >= runs_.size()) return;
        r = runs_[next_++];
      }
      try {
        fill(r);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_ == nullptr) failure_ = std::current_exception();
        stopped_.store(true, std::memory_order_relaxed);
        ended_ = true;
        found_.notify_all();
        return;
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
  const inic::platform::LargeBuffer* source_;
  std::mutex mutex_;
  std::condition_variable found_;
  std::vector<run> runs_;
  std::size_t next_ = 0;
  bool ended_ = false;
  std::atomic<bool> stopped_{false};
  std::exception_ptr failure_;
};

// Cuts the sections into runs of about run_bytes as the walk meets them and hands each to the
// threads once walked; sizes the map as soon as the count is known, and keeps why a walk
// stopped short.
struct run_finder : record_visitor {
  run_finder(SectionMap& into, run_queue& runs, std::size_t bytes)
      : sections(into), queue(runs), run_bytes(bytes) {}

  SectionMap& sections;
  run_queue& queue;
  std::size_t run_bytes;
  std::optional<run> current;
  std::uint32_t count = 0;
  bool too_long = false;

  bool on_sections(std::uint32_t n) {
    count = n;
    // The walk has checked that the file can hold this many section records.
    inic::detail::MapAccess::ResizeForLoad(sections, n);
    return true;
  }
  bool on_section(std::uint32_t index, std::size_t offset, std::uint32_t, utf16_bytes, utf16_bytes,
                  std::uint32_t) {
    if (!current || offset - current->begin >= run_bytes) {
      if (current) queue.publish({current->first, index, current->begin, offset});
      current = run{index, index, offset, offset};
    }
    return true;
  }
  void on_error(const format_error& error) { too_long = error.too_long; }

  void finish(std::size_t end) {
    if (current) queue.publish({current->first, count, current->begin, end});
  }
};

}  // namespace

bool read_on_threads(inic::platform::HANDLE file, void* buffer, std::size_t size, unsigned threads,
                     std::size_t* got) {
  constexpr std::size_t piece = std::size_t{2} << 20;
  const std::size_t pieces = size / piece + (size % piece != 0 ? 1 : 0);
  // Bytes each piece got; a piece short of its size is where the file ended.
  std::vector<std::uint32_t> delivered(pieces);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto read = [&]() noexcept {
    for (std::size_t k = next.fetch_add(1); k < pieces && !failed.load(std::memory_order_relaxed);
         k = next.fetch_add(1)) {
      const std::size_t at = k * piece;
      const auto wanted = static_cast<std::uint32_t>(std::min(piece, size - at));
      if (!inic::platform::ReadFileAt(file, at, static_cast<char*>(buffer) + at, wanted,
                                      &delivered[k])) {
        failed.store(true, std::memory_order_relaxed);
      }
    }
  };
  {
    const inic::platform::HelperThreads helpers(threads, read);
    read();
  }
  if (failed.load()) return false;
  std::size_t total = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    total += delivered[k];
    if (delivered[k] < std::min(piece, size - k * piece)) break;
  }
  *got = total;
  return true;
}

unsigned load_threads_for(std::uint64_t size) {
  const std::uint64_t by_size = size / bytes_per_thread;
  if (by_size < 2) return 1;
  const unsigned threads = std::min(inic::platform::AvailableProcessors(), most_threads);
  return static_cast<unsigned>(std::min<std::uint64_t>(threads, by_size));
}

bool load_sections_in_runs(SectionMap& sections, const std::uint8_t* image, std::size_t size,
                           unsigned threads, std::size_t run_bytes,
                           const inic::platform::LargeBuffer* source) {
  run_queue queue(sections, image, source);
  run_finder finder(sections, queue, std::max<std::size_t>(run_bytes, 1));
  bool walked = false;
  try {
    // The threads fill what the walk has passed while it goes on; it refuses what the
    // sequential load's bounds refuse, at the same counts and lengths.
    // On every way out the threads are told no more runs come, and joined, before the queue
    // they use is gone.
    const inic::platform::HelperThreads fillers(
        threads, [&queue] { queue.work(); }, [&queue] { queue.end(true); });
    std::size_t end = 0;
    walked = walk_records(image, size, finder, &end);
    if (walked) finder.finish(end);
    queue.end(!walked);
    queue.work();
  } catch (...) {
    sections = SectionMap();
    throw;
  }
  if (!walked || queue.failure() != nullptr) {
    sections = SectionMap();
    if (queue.failure() != nullptr) std::rethrow_exception(queue.failure());
    if (finder.too_long) throw std::length_error("string too long to load");
    return false;
  }
  if (sections.Empty()) {
    sections.Clear();
    return true;
  }
  sections.Rehash(BucketCountFor(sections.Count()));
  return true;
}

}  // namespace kel::stg
