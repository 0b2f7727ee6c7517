/*
 * Takes the requests that the inline serialize does not copy itself: empty ones, those that would
 * fill the block, and those on an invalid handle. serialize_through fills the block and hands it
 * to flush, and write_block makes each system call.
 */
#include <inic/stg/buffered_writer.h>

#include <cstring>

#include <inic/platform/error_text.h>
#include <inic/platform/file_api.h>
#include <inic/stg/stream_length_error.h>

namespace kel::stg {

buffered_writer::buffered_writer(inic::platform::HANDLE handle)
    : buffer_(new std::uint8_t[buffer_size]), handle_(handle) {}

void buffered_writer::serialize_through(void* data, std::uint32_t size) {
  if (size == 0) return;
  if (handle_ == inic::platform::INVALID_HANDLE_VALUE) throw stream_length_error();
  const auto* in = static_cast<const std::uint8_t*>(data);
  // With 10 bytes free, a request of 25 puts 10 in the block, writes it, and leaves 15 at the
  // start of the next.
  const std::uint32_t space = buffer_size - used_;
  if (size < space) {
    std::memcpy(buffer_.get() + used_, in, size);
    used_ += size;
    return;
  }
  // Top up the block and write it, so every block but the last is full.
  std::memcpy(buffer_.get() + used_, in, space);
  used_ = buffer_size;
  flush();
  in += space;
  size -= space;
  if (size >= buffer_size) {
    write_block(in, size);
  } else if (size > 0) {
    std::memcpy(buffer_.get(), in, size);
    used_ = size;
  }
}

void buffered_writer::flush() {
  if (used_ == 0) return;
  const std::uint32_t pending = used_;
  // Reset before the write, so a block that fails is not written again by a later flush.
  used_ = 0;
  write_block(buffer_.get(), pending);
}

void buffered_writer::write_block(const std::uint8_t* data, std::uint32_t size) {
  std::uint32_t written = 0;
  const bool ok = output_ != nullptr
                      ? output_->Write(data, size, &written)
                      : inic::platform::WriteFile(handle_, data, size, &written, nullptr);
  // A count cut short without a failure carries no system error.
  if (written != size) throw stream_length_error(ok ? 0 : inic::platform::LastSystemError());
}

}  // namespace kel::stg
