// The compiled document file's walk: the one validating pass over its records, the hash a record
// stores, and the text of what a damaged file lacks. The layout itself, which the public
// serialize_map needs as well, is in stg/compiled_layout.h; this walk is inside the build only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include <inic/ini/ordered_hash_map.h>
#include <inic/stg/byte_order.h>
#include <inic/stg/compiled_layout.h>

namespace kel::stg {

// A string as it lies in the file: its units, little-endian and at any alignment.
struct utf16_bytes {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t units = 0;

  std::size_t size_bytes() const { return std::size_t{units} * sizeof(char16_t); }
  char16_t operator[](std::uint32_t i) const {
    return static_cast<char16_t>(bytes[2 * std::size_t{i}] | bytes[2 * std::size_t{i} + 1] << 8);
  }
  // The units as a string view, for bytes the caller knows to be aligned for char16_t (the
  // host is little-endian, so they are the units themselves).
  std::u16string_view aligned_view() const {
    return {reinterpret_cast<const char16_t*>(bytes), units};
  }
  std::u16string to_string() const;
  friend bool operator==(const utf16_bytes& a, const utf16_bytes& b) {
    return a.units == b.units && std::memcmp(a.bytes, b.bytes, a.size_bytes()) == 0;
  }
};

// HashWide of the units: the hash a record of this key stores.
std::uint32_t hash_of(utf16_bytes key);

// Why a walk stopped short, reported once. offset is where the bytes end (the file's size) when
// a field is cut, or where the length field of a string longer than max_string_units is.
struct format_error {
  enum class field_id : std::uint8_t {
    section_count,
    section_hash,
    section_key_length,
    section_key,
    section_name_length,
    section_name,
    key_count,
    key_hash,
    key_length,
    key,
    value_length,
    value,
  };
  std::uint64_t offset = 0;
  field_id field = field_id::section_count;
  std::uint32_t section = 0;  // the record's position: 0 for the file's first section
  std::uint32_t key = 0;      // within its section; for the key fields only
  bool too_long = false;      // a string longer than max_string_units rather than a cut

  // "the length of key 1 of section 2": positions counted from 1.
  std::string field_text() const;
  // "file ends too soon at byte 30, in the name of section 1".
  std::string message() const;
};

// walk_records(bytes, size, visitor) walks the records in file order, as LoadBinary reads them.
// It calls, with positions counted from 0 and offsets from the first byte:
//
//   bool on_sections(std::uint32_t count)
//   bool on_section(std::uint32_t index, std::size_t offset, std::uint32_t stored_hash,
//                  utf16_bytes key, utf16_bytes name, std::uint32_t key_count)
//   bool on_key(std::uint32_t section, std::uint32_t index, std::size_t offset,
//              std::uint32_t stored_hash, utf16_bytes key, utf16_bytes value)
//   void on_error(const format_error& error)
//
// offset is that of the record's hash. A record reaches the visitor only once all its fields lie
// within the bytes; strings are views into them: the walk allocates nothing and copies nothing.
// Stored hashes are passed as they are; whether they are right is the visitor's affair. A
// visitor's false stops the walk at once.
//
// count_check::bounded: a count reaches the visitor only once the bytes left can hold that many
// records of the fewest bytes, so a visitor may size storage from it. count_check::as_stored:
// counts are passed as they are, and every complete record before the bytes end is visited, for a
// visitor that reports on records rather than keeps them.
//
// on_error is called once, instead of any further call, when the bytes end before the records do
// or (bounded) a count promises more records than they can hold. Either way it names the field
// where the bytes run out, as a reader that went on record by record would meet it.
//
// True when every record was walked; *end (when given) is then the offset after the last one.
// A visitor may derive from record_visitor and define only the calls it needs; one that leaves
// on_key to it has its key records checked, not visited, in the walk's fastest loop.
enum class count_check : std::uint8_t { bounded, as_stored };
template <class Visitor>
bool walk_records(const std::uint8_t* bytes, std::size_t size, Visitor& visitor,
                  std::size_t* end = nullptr, count_check counts = count_check::bounded);

// Takes every record and ignores it, and any error.
struct record_visitor {
  bool on_sections(std::uint32_t /*count*/) { return true; }
  bool on_section(std::uint32_t /*index*/, std::size_t /*offset*/, std::uint32_t /*stored_hash*/,
                  utf16_bytes /*key*/, utf16_bytes /*name*/, std::uint32_t /*key_count*/) {
    return true;
  }
  bool on_key(std::uint32_t /*section*/, std::uint32_t /*index*/, std::size_t /*offset*/,
              std::uint32_t /*stored_hash*/, utf16_bytes /*key*/, utf16_bytes /*value*/) {
    return true;
  }
  void on_error(const format_error& /*error*/) {}
};

namespace compiled_detail {

// Whether the visitor takes key records or leaves them to record_visitor.
template <class Visitor>
constexpr bool visits_keys =
    !std::is_same_v<decltype(&Visitor::on_key), decltype(&record_visitor::on_key)>;

// Steps over count key records from at, checking only that each lies within size: per record a
// chain of two dependent loads, the key's length and then the value's. False when the bytes end
// first or a string is longer than max_string_units; the caller then finds where.
inline bool skip_keys(const std::uint8_t* bytes, std::size_t size, std::size_t& at,
                      std::uint32_t count) {
  const std::uint64_t end = size;
  std::uint64_t p = at;
  std::uint32_t units_seen = 0;
  for (; count != 0; --count) {
    if (end - p < record_key_at + field_bytes) return false;
    const std::uint32_t key_units = le32(bytes + p + record_key_at);
    const std::uint64_t value_at = p + record_value_at(key_units);
    if (value_at + field_bytes > end) return false;
    const std::uint32_t value_units = le32(bytes + value_at);
    p = value_at + string_bytes(value_units);
    if (p > end) return false;
    units_seen |= key_units | value_units;
  }
  // Checked once: only a file of more than 4 GB holds such a string.
  if (units_seen > max_string_units) return false;
  at = static_cast<std::size_t>(p);
  return true;
}

// Where a walk whose counts were not all believable runs out of bytes. Cold: only damaged
// files get here.
[[gnu::cold]] format_error find_damage(const std::uint8_t* bytes, std::size_t size);

// bound_counts: a count whose records cannot fit fails at once (the error is then found by
// find_damage); otherwise the walk goes on to the field that is cut.
template <bool bound_counts, class Visitor>
bool walk(const std::uint8_t* bytes, std::size_t size, Visitor& visitor, std::size_t* end) {
  using field_id = format_error::field_id;
  std::size_t at = 0;
  const auto left = [&]() -> std::uint64_t { return size - at; };
  const auto cut = [&](field_id field, std::uint32_t s, std::uint32_t k) {
    visitor.on_error(format_error{size, field, s, k, false});
    return false;
  };
  const auto too_long = [&](std::size_t length_at, field_id field, std::uint32_t s,
                            std::uint32_t k) {
    visitor.on_error(format_error{length_at, field, s, k, true});
    return false;
  };
  const auto unbounded = [&]() {
    visitor.on_error(find_damage(bytes, size));
    return false;
  };
  // A string's length at at, then its units; length_field names the length, the next the units.
  const auto string = [&](utf16_bytes& out, field_id length_field, std::uint32_t s,
                          std::uint32_t k) {
    if (left() < field_bytes) return cut(length_field, s, k);
    const std::uint32_t units = le32(bytes + at);
    const field_id units_field = static_cast<field_id>(static_cast<std::uint8_t>(length_field) + 1);
    if (left() < string_bytes(units)) return cut(units_field, s, k);
    if (units > max_string_units) return too_long(at, units_field, s, k);
    out = {bytes + at + field_bytes, units};
    at += static_cast<std::size_t>(string_bytes(units));
    return true;
  };

  if (left() < field_bytes) return cut(field_id::section_count, 0, 0);
  const std::uint32_t section_count = le32(bytes);
  at = file_head_bytes;
  if (bound_counts && std::uint64_t{section_count} * section_record_bytes > left()) {
    return unbounded();
  }
  if (!visitor.on_sections(section_count)) return false;
  for (std::uint32_t s = 0; s < section_count; ++s) {
    const std::size_t record = at;
    if (left() < field_bytes) return cut(field_id::section_hash, s, 0);
    const std::uint32_t hash = le32(bytes + at);
    at += field_bytes;
    utf16_bytes key;
    utf16_bytes name;
    if (!string(key, field_id::section_key_length, s, 0) ||
        !string(name, field_id::section_name_length, s, 0)) {
      return false;
    }
    if (left() < field_bytes) return cut(field_id::key_count, s, 0);
    const std::uint32_t key_count = le32(bytes + at);
    at += field_bytes;
    if (bound_counts && std::uint64_t{key_count} * key_record_bytes > left()) return unbounded();
    if (!visitor.on_section(s, record, hash, key, name, key_count)) return false;
    if constexpr (!visits_keys<Visitor>) {
      if (!skip_keys(bytes, size, at, key_count)) return unbounded();
      continue;
    }
    for (std::uint32_t k = 0; k < key_count; ++k) {
      const std::size_t key_record = at;
      // The hot loop of a walk: the first two fields and then each string's length and units
      // with one check each.
      if (left() < record_key_at + field_bytes) {
        return cut(left() < record_key_at ? field_id::key_hash : field_id::key_length, s, k);
      }
      const std::uint32_t key_hash = le32(bytes + at);
      const std::uint32_t key_units = le32(bytes + at + record_key_at);
      const std::uint64_t value_at = record_value_at(key_units);
      if (left() < value_at + field_bytes) {
        return cut(left() < value_at ? field_id::key : field_id::value_length, s, k);
      }
      if (key_units > max_string_units) return too_long(at + record_key_at, field_id::key, s, k);
      const utf16_bytes key_text{bytes + at + record_key_at + field_bytes, key_units};
      const std::uint32_t value_units = le32(bytes + at + value_at);
      const std::uint64_t record_size = key_record_size(key_units, value_units);
      if (left() < record_size) return cut(field_id::value, s, k);
      if (value_units > max_string_units) {
        return too_long(at + static_cast<std::size_t>(value_at), field_id::value, s, k);
      }
      const utf16_bytes value_text{bytes + at + value_at + field_bytes, value_units};
      at += static_cast<std::size_t>(record_size);
      if (!visitor.on_key(s, k, key_record, key_hash, key_text, value_text)) return false;
    }
  }
  if (end != nullptr) *end = at;
  return true;
}

}  // namespace compiled_detail

template <class Visitor>
bool walk_records(const std::uint8_t* bytes, std::size_t size, Visitor& visitor, std::size_t* end,
                  count_check counts) {
  if (counts == count_check::as_stored)
    return compiled_detail::walk<false>(bytes, size, visitor, end);
  return compiled_detail::walk<true>(bytes, size, visitor, end);
}

}  // namespace kel::stg
