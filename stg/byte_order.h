// Fixed-width fields in little-endian order, whatever the host's order.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <vector>

#include "stg/archive.h"

namespace kel::stg {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "fields are converted for little- and big-endian hosts only");

constexpr std::uint32_t swap_bytes(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
constexpr char16_t swap_bytes(char16_t v) {
  return static_cast<char16_t>(static_cast<char16_t>(v >> 8) | static_cast<char16_t>(v << 8));
}

// One 32-bit field as 4 little-endian bytes.
template <std::derived_from<archive> Archive>
void serialize_le32(Archive& ar, std::uint32_t& value) {
  if constexpr (std::endian::native == std::endian::little) {
    // Host order is the file's order: the value's own bytes are the field.
    ar.serialize(&value, sizeof value);
  } else {
    std::uint32_t field = swap_bytes(value);
    ar.serialize(&field, sizeof field);
    if (ar.is_loading()) value = swap_bytes(field);
  }
}

// count UTF-16 code units as UTF-16LE, in one transfer.
template <std::derived_from<archive> Archive>
void serialize_utf16le(Archive& ar, char16_t* units, std::uint32_t count) {
  const auto bytes = static_cast<std::uint32_t>(count * sizeof(char16_t));
  if constexpr (std::endian::native == std::endian::little) {
    // Host order is the file's order: the units' own bytes are the field.
    ar.serialize(units, bytes);
  } else if (ar.is_loading()) {
    ar.serialize(units, bytes);
    for (std::uint32_t i = 0; i < count; ++i) units[i] = swap_bytes(units[i]);
  } else {
    // A swapped copy, so that a failed write leaves the text as it was.
    std::vector<char16_t> field(units, units + count);
    for (char16_t& unit : field) unit = swap_bytes(unit);
    ar.serialize(field.data(), bytes);
  }
}

}  // namespace kel::stg
