// The compiled format's codec: the routines that make the same transfers over any archive,
// writing or reading, kept as templates so that a concrete archive keeps its type all the way
// down to the keys. Inside the library only; its users have the routines over archive& that
// stg/compiled_document.h declares.
//
// The routines below make the same transfers over any archive, writing or reading; they ask
// is_loading() only where the two directions differ. Over a reading archive that is also a
// bounded_input every count and length is checked with require against the rest of its input
// before anything is sized from it; one that offers view(bytes), the next bytes in place or null,
// has strings made straight from its buffer. Over any other reader nothing is sized from a count
// or length: a map's bytes are gathered as they arrive and then loaded as from memory, a string
// grows piece by piece, so memory stays in proportion to the bytes the reader delivered.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <inic/ini/ini_section.h>
#include <inic/ini/map_access.h>
#include <inic/stg/archive.h>
#include <inic/stg/byte_order.h>
#include <inic/stg/compiled_document.h>
#include <inic/stg/compiled_layout.h>
#include <inic/stg/stream_length_error.h>

class CRaIniFile;

namespace kel::stg {

// As CRaIniFile::LoadBinary, from the bytes of a compiled file instead of the file: false, with
// the document unchanged, when they end before their records do.
bool load_compiled_image(CRaIniFile& document, const void* bytes, std::size_t size);

// The fewest bytes a record of a map of V takes.
template <class V>
inline constexpr std::uint64_t min_record_bytes = key_record_bytes;
template <>
inline constexpr std::uint64_t min_record_bytes<IniSection> = section_record_bytes;

// The bound of a reading archive's input, or null when it has none.
template <std::derived_from<archive> Archive>
const bounded_input* input_bound(const Archive& ar) {
  if constexpr (std::derived_from<Archive, bounded_input>) {
    return &ar;
  } else {
    return dynamic_cast<const bounded_input*>(static_cast<const archive*>(&ar));
  }
}

namespace detail {
// The loads over a reader without a bound (see above).
void load_string_unbounded(archive& ar, std::u16string& s, std::uint32_t length);
void load_map_unbounded(archive& ar, KeyMap& m, std::uint32_t count);
void load_map_unbounded(archive& ar, SectionMap& m, std::uint32_t count);
}  // namespace detail

template <std::derived_from<archive> Archive>
void serialize_string(Archive& ar, std::u16string& s) {
  std::uint32_t length = 0;
  if (!ar.is_loading()) {
    if (s.size() > max_string_units) throw stream_length_error();
    length = static_cast<std::uint32_t>(s.size());
  }
  serialize_le32(ar, length);
  if (ar.is_loading()) {
    const bounded_input* bound = input_bound(ar);
    if (bound == nullptr) {
      detail::load_string_unbounded(ar, s, length);
      return;
    }
    bound->require(std::uint64_t{length} * sizeof(char16_t));
    if (length > max_string_units) throw std::length_error("string too long to load");
    if constexpr (requires { ar.view(std::uint32_t{}); }) {
      // Units that lie in the archive's buffer make the string at once: no zero fill to
      // overwrite, no second copy.
      if (const std::uint8_t* bytes = ar.view(length * std::uint32_t{sizeof(char16_t)})) {
        if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(char16_t) == 0) {
          s.assign(reinterpret_cast<const char16_t*>(bytes), length);
        } else {
          s.resize(length);
          std::memcpy(s.data(), bytes, std::size_t{length} * sizeof(char16_t));
        }
        return;
      }
    }
    s.resize(length);
  }
  serialize_utf16le(ar, s.data(), length);
}

template <std::derived_from<archive> Archive, class V>
void serialize_map(Archive& ar, OrderedHashMap<V>& m);

// A map's values: strings in a KeyMap, sections in a SectionMap.
template <std::derived_from<archive> Archive>
void serialize_value(Archive& ar, std::u16string& value) {
  serialize_string(ar, value);
}
// The body of IniSection::serialize, kept here so a concrete archive keeps its type all the way
// down to the keys.
template <std::derived_from<archive> Archive>
void serialize_value(Archive& ar, IniSection& section) {
  serialize_string(ar, section.name);
  serialize_map(ar, section.keys);
}

// One record of a map: the entry's hash, its key and its value. A map's records follow one
// another with nothing between them, so a run of them can be encoded apart from the rest.
template <std::derived_from<archive> Archive, class Entry>
void serialize_entry(Archive& ar, Entry& entry) {
  serialize_le32(ar, entry.hash);
  serialize_string(ar, entry.key);
  serialize_value(ar, entry.value);
}

// Reading sizes the map once from its count and relinks it once after its last entry, from
// the stored hashes, which are taken unchecked.
template <std::derived_from<archive> Archive, class V>
void serialize_map(Archive& ar, OrderedHashMap<V>& m) {
  std::uint32_t count = m.Count();
  serialize_le32(ar, count);
  if (ar.is_loading()) {
    const bounded_input* bound = input_bound(ar);
    if (bound == nullptr) {
      detail::load_map_unbounded(ar, m, count);
      return;
    }
    bound->require(count * min_record_bytes<V>);
    inic::detail::MapAccess::ResizeForLoad(m, count);
  }
  if (m.Empty()) {
    // Writing as well: a saved document's empty maps are left without buckets.
    m.Clear();
    return;
  }
  for (std::uint32_t i = 0; i < m.Count(); ++i)
    serialize_entry(ar, inic::detail::MapAccess::MutableAt(m, i));
  if (ar.is_loading()) m.Rehash(BucketCountFor(m.Count()));
}

}  // namespace kel::stg
