// A reader that fetches its file in blocks of 200000 bytes, so the many small fields of a
// compiled file are served from memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "stg/archive.h"
#include "stg/bin_file.h"

namespace kel::stg {

class buffered_reader final : public archive {
 public:
  static constexpr std::uint32_t buffer_size = 200000;

  // Starts at the file's current position. The reader neither opens nor closes the file.
  explicit buffered_reader(bin_file& file);
  buffered_reader(const buffered_reader&) = delete;
  buffered_reader& operator=(const buffered_reader&) = delete;

  // Reports nothing when the file ends early: the bytes past its end are whatever the buffer
  // held (zero where nothing was ever read), and a direct read leaves them as they were.
  // exhausted() tells afterwards whether that happened.
  void serialize(void* data, std::uint32_t size) override;
  bool is_loading() const override { return true; }

  // True once a request received any byte that did not come from the file.
  bool exhausted() const { return exhausted_; }

  // Offset in buffer of the next byte to hand out; buffer_size when nothing is buffered.
  std::uint32_t position() const { return position_; }
  // Low 32 bits of the file offset of the next byte to hand out.
  std::uint32_t stream_position() const { return stream_position_; }
  std::span<const std::uint8_t> buffer() const { return buffer_; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::uint32_t position_ = buffer_size;
  std::uint32_t stream_position_ = 0;
  bin_file& file_;
  // End of the bytes in buffer_ that the last refill really got from the file.
  std::uint32_t filled_ = buffer_size;
  bool exhausted_ = false;
};

}  // namespace kel::stg
