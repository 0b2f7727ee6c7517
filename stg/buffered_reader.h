// A reader that fetches its file in blocks of 200000 bytes, so the many small fields of a
// compiled file are served from memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <inic/platform/export.h>
#include <inic/stg/archive.h>
#include <inic/stg/bin_file.h>

namespace kel::stg {

class INIC_EXPORT buffered_reader final : public archive, public bounded_input {
 public:
  static constexpr std::uint32_t buffer_size = 200000;

  // Starts at the file's current position and reads no further than the file's size at that
  // time, which bounds every count it is asked to require (a file whose size cannot be told
  // holds nothing). The reader neither opens nor closes the file.
  explicit buffered_reader(bin_file& file);
  buffered_reader(const buffered_reader&) = delete;
  buffered_reader& operator=(const buffered_reader&) = delete;

  // Reports nothing when the file ends early: the bytes past its end are whatever the buffer
  // held (zero where nothing was ever read), and a direct read leaves them as they were.
  // exhausted() tells afterwards whether that happened.
  void serialize(void* data, std::uint32_t size) override {
    if (holds(size)) {
      std::memcpy(data, buffer_.data() + position_, size);
      take(size);
      return;
    }
    serialize_through(data, size);
  }
  bool is_loading() const override { return true; }
  void require(std::uint64_t bytes) const override {
    if (bytes > left_) throw input_too_short();
  }

  // The next size bytes where they lie in the buffer, taken as serialize would take them, when
  // all of them are buffered; otherwise null, and nothing is taken. Lets a caller build an object
  // straight from the file's bytes.
  const std::uint8_t* view(std::uint32_t size) {
    if (!holds(size)) return nullptr;
    const std::uint8_t* bytes = buffer_.data() + position_;
    take(size);
    return bytes;
  }

  // True once a request received any byte that did not come from the file.
  bool exhausted() const { return exhausted_; }

  // Offset in buffer of the next byte to hand out; buffer_size when nothing is buffered.
  std::uint32_t position() const { return position_; }
  // Low 32 bits of the file offset of the next byte to hand out.
  std::uint32_t stream_position() const { return stream_position_; }
  std::span<const std::uint8_t> buffer() const { return buffer_; }

 private:
  // Whether a request of size bytes, not empty, is served by bytes the file really gave.
  bool holds(std::uint32_t size) const {
    return size != 0 && size <= buffer_size - position_ && position_ + size <= filled_;
  }
  void take(std::uint32_t size) {
    position_ += size;
    stream_position_ += size;
    consume(size);
  }
  // Counts size bytes handed out from wherever they came.
  void consume(std::uint32_t size) { left_ -= size < left_ ? size : left_; }
  void serialize_through(void* data, std::uint32_t size);

  std::vector<std::uint8_t> buffer_;
  std::uint32_t position_ = buffer_size;
  std::uint32_t stream_position_ = 0;
  // Bytes of the file after the next one to hand out, as its size was at the start.
  std::uint64_t left_ = 0;
  bin_file& file_;
  // End of the bytes in buffer_ that the last refill really got from the file.
  std::uint32_t filled_ = buffer_size;
  bool exhausted_ = false;
};

}  // namespace kel::stg
