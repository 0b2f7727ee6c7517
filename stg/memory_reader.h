// A reader over bytes already in memory; inside the build only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <inic/stg/archive.h>

namespace kel::stg {

// A reader over bytes the caller holds, which must outlive it.
class memory_reader final : public archive, public bounded_input {
 public:
  memory_reader(const void* bytes, std::size_t size)
      : bytes_(static_cast<const std::uint8_t*>(bytes)), left_(size) {}

  // Raises input_too_short, taking nothing, when fewer than size bytes are left.
  void serialize(void* data, std::uint32_t size) override {
    if (size == 0) return;
    std::memcpy(data, take(size), size);
  }
  bool is_loading() const override { return true; }
  void require(std::uint64_t bytes) const override {
    if (bytes > left_) throw input_too_short();
  }
  // The next size bytes in place, taken as serialize would take them.
  const std::uint8_t* view(std::uint32_t size) { return take(size); }

 private:
  const std::uint8_t* take(std::uint32_t size) {
    require(size);
    const std::uint8_t* at = bytes_;
    bytes_ += size;
    left_ -= size;
    return at;
  }

  const std::uint8_t* bytes_;
  std::size_t left_;
};

}  // namespace kel::stg
