// The compiled document file's layout and limits.
//
// The file is the section count, then per section its hash, key, name and key count, then per
// key its hash, key and value. Counts, lengths and hashes are 4 bytes, little-endian; a string is
// its length in UTF-16 code units followed by the units in UTF-16LE. There is no header or
// trailer; bytes after the last record are not part of the document. A stored hash is HashWide
// of the record's key, and a loaded map has BucketCountFor(its count) buckets (both in
// ini/ordered_hash_map.h), so a reader rebuilds the maps without hashing a key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace kel::stg {

// A count, length or hash.
inline constexpr std::size_t field_bytes = 4;
// The fewest bytes a record can take: hash, key length and value length (a section's value is
// its name length and key count).
inline constexpr std::uint64_t key_record_bytes = std::uint64_t{3} * field_bytes;
inline constexpr std::uint64_t section_record_bytes = std::uint64_t{4} * field_bytes;
// The longest string whose units fit in one transfer.
inline constexpr std::uint32_t max_string_units = 0x7FFFFFFFu;

}  // namespace kel::stg
