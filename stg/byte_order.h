// Fixed-width fields in little-endian order. The host is little-endian (platform/export.h says
// so), so a field's bytes are the value's own and pass through unchanged.
#pragma once

#include <concepts>
#include <cstdint>

#include <inic/platform/export.h>
#include <inic/stg/archive.h>

namespace kel::stg {

// The 32-bit value of 4 little-endian bytes, at any alignment.
inline std::uint32_t le32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// One 32-bit field as 4 little-endian bytes.
template <std::derived_from<archive> Archive>
void serialize_le32(Archive& ar, std::uint32_t& value) {
  ar.serialize(&value, sizeof value);
}

// count UTF-16 code units as UTF-16LE, in one transfer.
template <std::derived_from<archive> Archive>
void serialize_utf16le(Archive& ar, char16_t* units, std::uint32_t count) {
  ar.serialize(units, static_cast<std::uint32_t>(count * sizeof(char16_t)));
}

}  // namespace kel::stg
