// The compiled document file's layout and limits: the sizes, order and offsets of its records,
// as serialize_map (stg/compiled_document.h) transfers them. Every reader and sizer of the
// format takes them from here.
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

#include <inic/platform/export.h>

namespace kel::stg {

// A count, length or hash.
inline constexpr std::size_t field_bytes = 4;
// The longest string whose units fit in one transfer.
inline constexpr std::uint32_t max_string_units = 0x7FFFFFFFu;

// The fields of a record in the order they are transferred: a fixed field (a hash or a count)
// or a string (its length, then its units). A section's key count is its last field, and its
// key records follow it.
enum class record_field : std::uint8_t { fixed, string };
inline constexpr record_field key_record_fields[] = {record_field::fixed, record_field::string,
                                                     record_field::string};
inline constexpr record_field section_record_fields[] = {record_field::fixed, record_field::string,
                                                         record_field::string, record_field::fixed};

// The file's head: its section count, before the first section record.
inline constexpr std::uint64_t file_head_bytes = field_bytes;

// A string of units code units as it is stored.
constexpr std::uint64_t string_bytes(std::uint64_t units) {
  return field_bytes + units * 2;
}

// Offsets within a record, from its first byte (its hash): the length field of its key, and that
// of its value (a section's name) after a key of key_units; a section's key count after its name.
inline constexpr std::uint64_t record_key_at = field_bytes;
constexpr std::uint64_t record_value_at(std::uint64_t key_units) {
  return record_key_at + string_bytes(key_units);
}
constexpr std::uint64_t section_key_count_at(std::uint64_t key_units, std::uint64_t name_units) {
  return record_value_at(key_units) + string_bytes(name_units);
}

// A key record's bytes, and a section record's before its key records.
constexpr std::uint64_t key_record_size(std::uint64_t key_units, std::uint64_t value_units) {
  return record_value_at(key_units) + string_bytes(value_units);
}
constexpr std::uint64_t section_head_size(std::uint64_t key_units, std::uint64_t name_units) {
  return section_key_count_at(key_units, name_units) + field_bytes;
}

// The fewest bytes a record can take: its strings empty.
inline constexpr std::uint64_t key_record_bytes = key_record_size(0, 0);
inline constexpr std::uint64_t section_record_bytes = section_head_size(0, 0);

}  // namespace kel::stg
