#include <inic/stg/buffered_reader.h>

#include <cstring>

#include <inic/platform/file_api.h>
#include <inic/platform/file_size.h>

namespace kel::stg {

buffered_reader::buffered_reader(bin_file& file) : buffer_(buffer_size, 0), file_(file) {
  std::int64_t current = 0;
  inic::platform::SetFilePointerEx(file_.handle(), 0, &current, inic::platform::FILE_CURRENT);
  stream_position_ = static_cast<std::uint32_t>(current);
  std::int64_t whole = 0;
  if (inic::platform::GetFileSizeEx(file_.handle(), &whole)) {
    const auto size = static_cast<std::uint64_t>(whole);
    const auto start = static_cast<std::uint64_t>(current < 0 ? 0 : current);
    left_ = size > start ? size - start : 0;
  }
}

void buffered_reader::serialize_through(void* data, std::uint32_t size) {
  stream_position_ += size;
  consume(size);
  auto* out = static_cast<std::uint8_t*>(data);
  const std::uint32_t available = buffer_size - position_;
  if (size <= available) {
    if (size == 0) return;
    std::memcpy(out, buffer_.data() + position_, size);
    if (position_ + size > filled_) exhausted_ = true;
    position_ += size;
    return;
  }

  if (available > 0) {
    std::memcpy(out, buffer_.data() + position_, available);
    if (filled_ < buffer_size) exhausted_ = true;
  }
  const std::uint32_t rest = size - available;
  std::uint32_t got = 0;
  if (rest < buffer_size) {
    inic::platform::ReadFile(file_.handle(), buffer_.data(), buffer_size, &got, nullptr);
    filled_ = got;
    std::memcpy(out + available, buffer_.data(), rest);
    position_ = rest;
  } else {
    // Large enough to bypass the buffer, which then holds nothing.
    inic::platform::ReadFile(file_.handle(), out + available, rest, &got, nullptr);
    filled_ = buffer_size;
    position_ = buffer_size;
  }
  if (got < rest) exhausted_ = true;
}

}  // namespace kel::stg
