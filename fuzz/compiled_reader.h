// The compiled document format, decoded independently of the storage library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <inic/fuzz/content.h>
#include <inic/fuzz/properties.h>

namespace fuzz {

class CompiledReader {
 public:
  explicit CompiledReader(Bytes bytes) : bytes_(bytes) {}

  // The records, or nothing when the bytes end before they do.
  std::optional<Content> Read();

  std::size_t consumed() const { return offset_; }

 private:
  bool Room(std::uint64_t size) const { return size <= bytes_.size() - offset_; }
  bool Number(std::uint32_t& value);
  bool Text(std::u16string& text);

  Bytes bytes_;
  std::size_t offset_ = 0;
};

// The size of the file that holds content.
std::uint64_t CompiledSize(const Content& content);

}  // namespace fuzz
