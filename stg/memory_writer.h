// A writer into memory: the bytes a file writer would write, gathered in a buffer of their own,
// so that parts of one file can be encoded apart and written in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <inic/stg/archive.h>

namespace kel::stg {

class memory_writer final : public archive {
 public:
  memory_writer() = default;
  memory_writer(const memory_writer&) = delete;
  memory_writer& operator=(const memory_writer&) = delete;

  // Raises std::bad_alloc when the buffer cannot grow; what was written stays.
  void serialize(void* data, std::uint32_t size) override {
    if (size > capacity_ - used_) grow(size);
    if (size != 0) std::memcpy(bytes_.get() + used_, data, size);
    used_ += size;
  }
  bool is_loading() const override { return false; }

  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return used_; }
  // Empties the buffer; its memory stays for the next bytes.
  void clear() { used_ = 0; }

 private:
  void grow(std::size_t more) {
    const std::size_t capacity = std::max({used_ + more, capacity_ * 2, std::size_t{4096}});
    // Uninitialised: only bytes that were put in are ever read.
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[capacity]);
    if (used_ != 0) std::memcpy(bytes.get(), bytes_.get(), used_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kel::stg
