#include <inic/stg/parallel_save.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <inic/ini/map_access.h>
#include <inic/platform/helper_threads.h>
#include <inic/platform/processors.h>
#include <inic/stg/byte_order.h>
#include <inic/stg/compiled_codec.h>
#include <inic/stg/compiled_layout.h>
#include <inic/stg/memory_writer.h>

namespace kel::stg {
namespace {

// More threads than this mostly wait for memory and for the disk.
constexpr unsigned most_threads = 8;
// Encoded runs held per thread: enough that a thread held up elsewhere does not stall the
// writes, few enough that the buffers stay a few megabytes.
constexpr std::size_t runs_per_thread = 2;
// The largest transfer an archive takes.
constexpr std::size_t most_per_write = std::size_t{1} << 30;

// Sections [first, end) of the document; direct ones are encoded by the writing thread into the
// output itself.
struct run {
  std::uint32_t first;
  std::uint32_t end;
  bool direct;
};

std::vector<run> runs_of(const SectionMap& sections, std::uint32_t run_keys) {
  std::vector<run> runs;
  const std::uint64_t direct_keys = std::uint64_t{run_keys} * runs_per_thread;
  std::uint32_t first = 0;
  std::uint64_t keys = 0;
  for (std::uint32_t i = 0; i < sections.Count(); ++i) {
    const std::uint32_t count = sections.At(i).value.keys.Count();
    if (count > direct_keys) {
      if (first < i) runs.push_back({first, i, false});
      runs.push_back({i, i + 1, true});
      first = i + 1;
      keys = 0;
      continue;
    }
    // A section's header counts as a key.
    keys += std::uint64_t{count} + 1;
    if (keys >= run_keys) {
      runs.push_back({first, i + 1, false});
      first = i + 1;
      keys = 0;
    }
  }
  if (first < sections.Count()) runs.push_back({first, sections.Count(), false});
  return runs;
}

template <class Archive>
void encode(Archive& ar, SectionMap& sections, const run& r) {
  for (std::uint32_t i = r.first; i < r.end; ++i)
    serialize_entry(ar, inic::detail::MapAccess::MutableAt(sections, i));
}

// What the threads of one save share: which run is next to encode, the buffers of the runs in
// flight, and how far the writes have come. Run k is encoded into slot k % slots, which is free
// once run k - slots has been written.
class run_queue {
 public:
  run_queue(SectionMap& sections, std::vector<run> runs, std::size_t slots)
      : sections_(sections),
        runs_(std::move(runs)),
        buffers_(slots),
        done_(runs_.size()),
        failures_(runs_.size()) {}
  run_queue(const run_queue&) = delete;
  run_queue& operator=(const run_queue&) = delete;

  std::size_t size() const { return runs_.size(); }
  const run& at(std::size_t k) const { return runs_[k]; }

  // Encodes runs until none is left to take or the save stops.
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      freed_.wait(lock, [&] { return stopped_ || next_ >= runs_.size() || takeable(); });
      if (stopped_ || next_ >= runs_.size()) return;
      encode_next(lock);
    }
  }

  // For the writing thread: waits until run k is encoded, encoding others meanwhile. False when
  // it failed; failure() then says why.
  bool wait_for(std::size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_[k]) {
      if (takeable()) {
        encode_next(lock);
      } else {
        encoded_.wait(lock);
      }
    }
    return failures_[k] == nullptr;
  }

  const std::exception_ptr& failure(std::size_t k) const { return failures_[k]; }
  memory_writer& buffer(std::size_t k) { return buffers_[k % buffers_.size()]; }

  // Run k is written: its slot takes the run slots places later, for one waiting worker.
  void written(std::size_t k) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      written_ = k + 1;
    }
    freed_.notify_one();
  }

  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    freed_.notify_all();
  }

 private:
  // Whether the next run may be taken: its slot is free and it is not the writer's own.
  bool takeable() {
    while (next_ < runs_.size() && runs_[next_].direct) ++next_;
    return !stopped_ && next_ < runs_.size() && next_ < written_ + buffers_.size();
  }

  // Takes the next run, encodes it without the lock and marks it done.
  void encode_next(std::unique_lock<std::mutex>& lock) {
    const std::size_t k = next_++;
    lock.unlock();
    std::exception_ptr failure;
    try {
      memory_writer& out = buffer(k);
      out.clear();
      encode(out, sections_, runs_[k]);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failures_[k] = failure;
    done_[k] = 1;
    // Only the writing thread waits for a run to be done; waking the workers as well, for every
    // run, cost the writer more than its writes.
    encoded_.notify_one();
  }

  SectionMap& sections_;
  const std::vector<run> runs_;
  std::vector<memory_writer> buffers_;
  std::mutex mutex_;
  std::condition_variable encoded_;  // a run is done: for the writing thread
  std::condition_variable freed_;    // a slot is free or the save stopped: for the workers
  std::size_t next_ = 0;
  std::size_t written_ = 0;
  bool stopped_ = false;
  std::vector<char> done_;
  std::vector<std::exception_ptr> failures_;
};

// Passes bytes on to another archive and counts them.
class counting_writer final : public archive {
 public:
  counting_writer(archive& out, std::uint64_t& count) : out_(out), count_(count) {}
  counting_writer(const counting_writer&) = delete;
  counting_writer& operator=(const counting_writer&) = delete;

  void serialize(void* data, std::uint32_t size) override {
    out_.serialize(data, size);
    count_ += size;
  }
  bool is_loading() const override { return false; }

 private:
  archive& out_;
  std::uint64_t& count_;
};

void write_all(archive& out, const memory_writer& buffer) {
  const std::uint8_t* at = buffer.data();
  for (std::size_t left = buffer.size(); left > 0;) {
    const std::size_t n = std::min(left, most_per_write);
    // The archive only reads the bytes.
    out.serialize(const_cast<std::uint8_t*>(at), static_cast<std::uint32_t>(n));
    at += n;
    left -= n;
  }
}

// The bytes of a section's records in the compiled file.
std::uint64_t record_bytes(const HashEntry<IniSection>& section) {
  std::uint64_t bytes = section_head_size(section.key.size(), section.value.name.size());
  for (const auto& key : section.value.keys)
    bytes += key_record_size(key.key.size(), key.value.size());
  return bytes;
}

using write_at_function =
    std::function<bool(std::uint64_t offset, const void* data, std::uint32_t size)>;

// A positional write that failed, raised out of the encoder's calls.
struct write_failed {};

// Bytes gathered in a fixed buffer and written at their place in the file as it fills, so that a
// run's encoding never holds more than the buffer, however large its sections.
class placed_writer final : public archive {
 public:
  placed_writer(const write_at_function& write_at, std::uint8_t* buffer, std::size_t capacity,
                std::uint64_t offset)
      : write_at_(write_at), buffer_(buffer), capacity_(capacity), offset_(offset) {}
  placed_writer(const placed_writer&) = delete;
  placed_writer& operator=(const placed_writer&) = delete;

  void serialize(void* data, std::uint32_t size) override {
    if (size > capacity_ - used_) {
      flush();
      if (size >= capacity_) {
        put(data, size);
        return;
      }
    }
    if (size != 0) std::memcpy(buffer_ + used_, data, size);
    used_ += size;
  }
  bool is_loading() const override { return false; }

  void flush() {
    put(buffer_, used_);
    used_ = 0;
  }

 private:
  void put(const void* data, std::size_t size) {
    if (size == 0) return;
    if (!write_at_(offset_, data, static_cast<std::uint32_t>(size))) throw write_failed{};
    offset_ += size;
  }

  const write_at_function& write_at_;
  std::uint8_t* const buffer_;
  const std::size_t capacity_;
  std::size_t used_ = 0;
  std::uint64_t offset_;
};

// A worker's two buffers: one is filled while the writer writes the other. Eight threads hold
// under 2 MB, which the save adds to the document's peak.
constexpr std::size_t piece_bytes = std::size_t{128} << 10;
constexpr std::size_t pieces_per_worker = 2;

// Raised out of a worker's encoding once the save has stopped.
struct save_stopped {};

// What the threads of one placed save share. The workers encode runs in pieces of a buffer each
// and hand them to the one writer, which writes them in file order: buffered writes to one file
// serialise on its inode lock, where several writers only spin. A worker waits while both its
// buffers wait to be written; the run the writer needs next is always either taken by a worker,
// whose buffers only the writer frees, or encoded by the writer itself, so the save never stalls.
class placed_runs {
 public:
  placed_runs(const run_layout& layout, SectionMap& sections, unsigned threads,
              const write_at_function& write_at, const std::function<void(std::uint64_t)>& wrote)
      : layout_(layout),
        sections_(sections),
        write_at_(write_at),
        wrote_(wrote),
        workers_(threads > 1 ? threads - 1 : 0),
        owner_(layout.runs.size(), no_owner),
        // Taken here in one block: taken by each thread, the buffers would each start a heap of
        // their own on it, in fresh pages.
        memory_(new std::uint8_t[piece_bytes * (pieces_per_worker * workers_.size() + 1)]) {}
  placed_runs(const placed_runs&) = delete;
  placed_runs& operator=(const placed_runs&) = delete;

  // For the workers: encodes runs until none is left or the save stops.
  void work() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    if (registered_ == workers_.size()) return;
    const std::size_t me = registered_++;
    worker& self = workers_[me];
    self.memory = memory_.get() + piece_bytes * (1 + pieces_per_worker * me);
    for (;;) {
      if (stopped_ || next_ >= layout_.runs.size()) return;
      const std::size_t k = next_++;
      owner_[k] = me;
      lock.unlock();
      try {
        piece_writer out(*this, self, k);
        encode_run(out, k);
        out.hand_over(true);
      } catch (const save_stopped&) {
        return;
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      lock.lock();
    }
  }

  // For the calling thread: writes every run in order, encoding itself each one no worker has
  // taken when its turn comes. False when a write failed or a worker's encoding did.
  bool write() {
    try {
      for (std::size_t k = 0; k < layout_.runs.size(); ++k) {
        if (!write_run(k)) return false;
        if (wrote_)
          wrote_(k + 1 < layout_.runs.size() ? layout_.runs[k + 1].offset : layout_.total);
      }
      return true;
    } catch (const write_failed&) {
      stop();
      return false;
    } catch (...) {
      fail(std::current_exception());
      return false;
    }
  }

  void stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_locked();
  }

  const std::exception_ptr& failure() const { return failure_; }

 private:
  static constexpr std::size_t no_owner = SIZE_MAX;
  static constexpr std::size_t by_writer = SIZE_MAX - 1;

  // A buffer's worth of a run, encoded and waiting to be written.
  struct piece {
    std::size_t run;
    const std::uint8_t* data;
    std::size_t size;
    bool last;
  };

  struct worker {
    std::uint8_t* memory = nullptr;
    std::condition_variable freed;  // a piece written or the save stopped
    piece pieces[pieces_per_worker]{};
    std::size_t head = 0;
    std::size_t count = 0;
    std::size_t filled = 0;  // pieces handed over so far, which picks the next buffer
  };

  // A worker's encoding of a run into its buffers, each handed to the writer as it fills.
  class piece_writer final : public archive {
   public:
    piece_writer(placed_runs& shared, worker& self, std::size_t run)
        : shared_(shared), self_(self), run_(run), buffer_(next_buffer()) {}
    piece_writer(const piece_writer&) = delete;
    piece_writer& operator=(const piece_writer&) = delete;

    void serialize(void* data, std::uint32_t size) override {
      if (size <= piece_bytes - used_) {
        if (size != 0) std::memcpy(buffer_ + used_, data, size);
        used_ += size;
        return;
      }
      const auto* from = static_cast<const std::uint8_t*>(data);
      for (std::size_t left = size; left > 0;) {
        if (used_ == piece_bytes) hand_over(false);
        const std::size_t n = std::min(left, piece_bytes - used_);
        std::memcpy(buffer_ + used_, from, n);
        used_ += n;
        from += n;
        left -= n;
      }
    }
    bool is_loading() const override { return false; }

    // Passes the buffer to the writer and waits until the next one is free.
    void hand_over(bool last) {
      std::unique_lock<std::mutex> lock(shared_.mutex_);
      if (shared_.stopped_) throw save_stopped{};
      self_.pieces[(self_.head + self_.count) % pieces_per_worker] = {run_, buffer_, used_, last};
      ++self_.count;
      ++self_.filled;
      shared_.ready_.notify_one();
      self_.freed.wait(lock, [&] { return shared_.stopped_ || self_.count < pieces_per_worker; });
      if (shared_.stopped_) throw save_stopped{};
      buffer_ = next_buffer();
      used_ = 0;
    }

   private:
    std::uint8_t* next_buffer() const {
      return self_.memory + (self_.filled % pieces_per_worker) * piece_bytes;
    }

    placed_runs& shared_;
    worker& self_;
    const std::size_t run_;
    std::uint8_t* buffer_;
    std::size_t used_ = 0;
  };

  // On the writer's own type, whose calls then inline: through the base they cost the workers
  // more than the copies.
  template <class Writer>
  void encode_run(Writer& out, std::size_t k) {
    const placed_run& r = layout_.runs[k];
    for (std::uint32_t i = r.first; i < r.end; ++i)
      serialize_entry(out, inic::detail::MapAccess::MutableAt(sections_, i));
  }

  bool write_run(std::size_t k) {
    std::uint64_t offset = layout_.runs[k].offset;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopped_) return false;
      if (owner_[k] == no_owner) {
        // Every worker is busy with a later run or none is left: waiting would only idle.
        next_ = k + 1;
        owner_[k] = by_writer;
        lock.unlock();
        // The first buffer is the writer's own.
        placed_writer out(write_at_, memory_.get(), piece_bytes, offset);
        encode_run(out, k);
        out.flush();
        return true;
      }
      worker& from = workers_[owner_[k]];
      if (from.count == 0 || from.pieces[from.head].run != k) {
        ready_.wait(lock);
        continue;
      }
      const piece p = from.pieces[from.head];
      lock.unlock();
      const bool written =
          p.size == 0 || write_at_(offset, p.data, static_cast<std::uint32_t>(p.size));
      lock.lock();
      from.head = (from.head + 1) % pieces_per_worker;
      --from.count;
      from.freed.notify_one();
      if (!written) {
        stop_locked();
        return false;
      }
      offset += p.size;
      if (p.last) return true;
    }
  }

  void fail(std::exception_ptr failure) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_) failure_ = std::move(failure);
    stop_locked();
  }

  void stop_locked() {
    stopped_ = true;
    ready_.notify_all();
    for (worker& w : workers_) w.freed.notify_all();
  }

  const run_layout& layout_;
  SectionMap& sections_;
  const write_at_function& write_at_;
  const std::function<void(std::uint64_t)>& wrote_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a piece handed over or the save stopped: for the writer
  std::vector<worker> workers_;
  std::size_t registered_ = 0;
  std::vector<std::size_t> owner_;  // who encodes each run taken so far
  std::size_t next_ = 0;
  bool stopped_ = false;
  std::exception_ptr failure_;
  const std::unique_ptr<std::uint8_t[]> memory_;  // the writer's buffer, then two a worker
};

}  // namespace

std::uint64_t compiled_size(const SectionMap& sections) {
  std::uint64_t bytes = file_head_bytes;
  for (const auto& section : sections) bytes += record_bytes(section);
  return bytes;
}

run_layout lay_out_runs(const SectionMap& sections, std::uint32_t run_keys, unsigned threads) {
  run_layout layout;
  run_keys = std::max(run_keys, 1u);
  std::uint32_t first = 0;
  std::uint64_t keys = 0;
  for (std::uint32_t i = 0; i < sections.Count(); ++i) {
    keys += std::uint64_t{sections.At(i).value.keys.Count()} + 1;
    if (keys >= run_keys) {
      layout.runs.push_back({first, i + 1, 0});
      first = i + 1;
      keys = 0;
    }
  }
  if (first < sections.Count()) layout.runs.push_back({first, sections.Count(), 0});
  // Sizing reads every entry of the document once, which on one thread takes a fifth of what
  // the whole save takes on eight: each run is sized on whichever thread takes it, the offsets
  // summed once all are.
  std::vector<std::uint64_t> bytes(layout.runs.size());
  std::atomic<std::size_t> next{0};
  const auto size_runs = [&] {
    for (std::size_t k = next.fetch_add(1); k < layout.runs.size(); k = next.fetch_add(1)) {
      std::uint64_t sum = 0;
      for (std::uint32_t i = layout.runs[k].first; i < layout.runs[k].end; ++i)
        sum += record_bytes(sections.At(i));
      bytes[k] = sum;
    }
  };
  {
    const inic::platform::HelperThreads helpers(threads, size_runs);
    size_runs();
  }
  std::uint64_t at = file_head_bytes;
  for (std::size_t k = 0; k < layout.runs.size(); ++k) {
    layout.runs[k].offset = at;
    at += bytes[k];
  }
  layout.total = at;
  return layout;
}

bool write_runs_at(const run_layout& layout, SectionMap& sections, unsigned threads,
                   const write_at_function& write_at,
                   const std::function<void(std::uint64_t)>& wrote) {
  try {
    std::uint32_t count = sections.Count();
    std::uint8_t head[field_bytes];
    placed_writer out(write_at, head, sizeof head, 0);
    serialize_le32(out, count);
    out.flush();
  } catch (const write_failed&) {
    return false;
  }
  placed_runs shared(layout, sections, threads, write_at, wrote);
  bool written = false;
  {
    // Stopped and joined on every way out, before what they share is gone.
    const inic::platform::HelperThreads workers(
        threads, [&shared] { shared.work(); }, [&shared] { shared.stop(); });
    written = shared.write();
  }
  if (shared.failure() != nullptr) std::rethrow_exception(shared.failure());
  return written;
}

unsigned save_threads_for(const SectionMap& sections) {
  std::uint64_t keys = sections.Count();
  for (const auto& section : sections) keys += section.value.keys.Count();
  // Two runs a thread at the least, or the threads cost more than they save.
  const std::uint64_t by_size = keys / (std::uint64_t{save_run_keys} * 2);
  if (by_size < 2) return 1;
  const unsigned threads = std::min(inic::platform::AvailableProcessors(), most_threads);
  return static_cast<unsigned>(std::min<std::uint64_t>(threads, by_size));
}

void serialize_sections_in_runs(archive& out, SectionMap& sections, unsigned threads,
                                std::uint32_t run_keys,
                                const std::function<void(std::uint64_t)>& wrote) {
  threads = std::max(threads, 1u);
  std::uint32_t count = sections.Count();
  if (count == 0) {
    serialize_map(out, sections);
    return;
  }
  serialize_le32(out, count);
  std::uint64_t total = sizeof count;
  run_queue queue(sections, runs_of(sections, std::max(run_keys, 1u)),
                  std::size_t{threads} * runs_per_thread);
  // Stopped and joined on every way out, before the queue they use is gone.
  const inic::platform::HelperThreads workers(
      threads, [&queue] { queue.work(); }, [&queue] { queue.stop(); });
  for (std::size_t k = 0; k < queue.size(); ++k) {
    if (queue.at(k).direct) {
      counting_writer counted(out, total);
      encode(counted, sections, queue.at(k));
    } else {
      if (!queue.wait_for(k)) std::rethrow_exception(queue.failure(k));
      memory_writer& buffer = queue.buffer(k);
      write_all(out, buffer);
      total += buffer.size();
      buffer.clear();
    }
    queue.written(k);
    if (wrote) wrote(total);
  }
}

}  // namespace kel::stg
