/*
 * Reads a compiled document from front to back, each number and text checking the room left before
 * it moves the shared offset on, so a file cut short gives nothing instead of a partial result.
 */
#include <inic/fuzz/compiled_reader.h>

#include <utility>

#include <inic/fuzz/oracle_decoding.h>

namespace fuzz {

std::optional<Content> CompiledReader::Read() {
  Content content;
  std::uint32_t sections = 0;
  // A section takes at least 16 bytes (hash, two lengths, key count), so an absurd count fails
  // before the loop; in 32 bits 0x10000000 * 16 would wrap to 0.
  if (!Number(sections) || !Room(std::uint64_t{sections} * 16)) return std::nullopt;
  for (std::uint32_t s = 0; s < sections; ++s) {
    SectionRecord section{};
    std::uint32_t keys = 0;
    if (!Number(section.hash) || !Text(section.key) || !Text(section.name) || !Number(keys) ||
        !Room(std::uint64_t{keys} * 12)) {
      return std::nullopt;
    }
    for (std::uint32_t k = 0; k < keys; ++k) {
      KeyRecord key{};
      if (!Number(key.hash) || !Text(key.key) || !Text(key.value)) return std::nullopt;
      section.keys.push_back(std::move(key));
    }
    content.push_back(std::move(section));
  }
  return content;
}

bool CompiledReader::Number(std::uint32_t& value) {
  if (!Room(4)) return false;
  value = 0;
  // Least significant byte first: 2C 01 00 00 gives 300.
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[offset_ + static_cast<std::size_t>(i)];
  offset_ += 4;
  return true;
}

bool CompiledReader::Text(std::u16string& text) {
  std::uint32_t length = 0;
  if (!Number(length) || !Room(std::uint64_t{length} * 2)) return false;
  text = Utf16Le(bytes_.subspan(offset_, std::size_t{length} * 2));
  offset_ += std::size_t{length} * 2;
  return true;
}

std::uint64_t CompiledSize(const Content& content) {
  std::uint64_t size = 4;
  for (const SectionRecord& section : content) {
    size += 16 + 2 * (section.key.size() + section.name.size());
    for (const KeyRecord& key : section.keys) size += 12 + 2 * (key.key.size() + key.value.size());
  }
  return size;
}

}  // namespace fuzz
