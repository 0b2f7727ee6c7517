// A writer that gathers the many small fields of a compiled file into large blocks, so a save
// costs a system call per block rather than per field. The bytes are those of archive_writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include <inic/platform/file_replacement.h>
#include <inic/platform/types.h>
#include <inic/stg/archive.h>
#include <inic/stg/bin_file.h>

namespace kel::stg {

class buffered_writer final : public archive {
 public:
  static constexpr std::uint32_t buffer_size = 200000;

  // The writer neither opens nor closes the file.
  explicit buffered_writer(inic::platform::HANDLE handle);
  explicit buffered_writer(bin_file& file) : buffered_writer(file.handle()) {}
  // Writes through the replacement, which may move to writing in place when its disk is full.
  explicit buffered_writer(inic::platform::FileReplacement& output)
      : buffered_writer(output.handle()) {
    output_ = &output;
  }
  buffered_writer(const buffered_writer&) = delete;
  buffered_writer& operator=(const buffered_writer&) = delete;

  // Raises stream_length_error when a block is written short, and for any non-empty request
  // while the file is not open, as an unbuffered write would.
  void serialize(void* data, std::uint32_t size) override {
    // The many small fields only gather in the block.
    if (size != 0 && size < buffer_size - used_ &&
        handle_ != inic::platform::INVALID_HANDLE_VALUE) {
      std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
      return;
    }
    serialize_through(data, size);
  }
  bool is_loading() const override { return false; }

  // Writes what is buffered; raises stream_length_error when that falls short. Bytes that were
  // never flushed are dropped with the writer, so a failed save never completes a file.
  void flush();

 private:
  void serialize_through(void* data, std::uint32_t size);
  void write_block(const std::uint8_t* data, std::uint32_t size);

  // Uninitialised: only bytes that were put in are ever written.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint32_t used_ = 0;
  inic::platform::HANDLE handle_;
  inic::platform::FileReplacement* output_ = nullptr;
};

}  // namespace kel::stg
