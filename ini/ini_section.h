// The document's two maps and the section record: SectionMap maps section names to IniSection,
// KeyMap maps keys to values. Both keep their entries in document order, which is the order of
// text output and of the compiled file.
#pragma once

#include <cstdint>
#include <string>

#include <inic/ini/ordered_hash_map.h>
#include <inic/platform/export.h>

namespace kel::stg {
class archive;
}

using KeyMap = OrderedHashMap<std::u16string>;

// A section: its name as the document reports it, and its keys in document order.
struct IniSection {
  std::u16string name;
  KeyMap keys;

  // The default section keeps room for 1000 keys and 1024 buckets.
  IniSection() { keys.Reserve(1000); }

  struct Unreserved {};
  // A section without room reserved and without buckets.
  explicit IniSection(Unreserved) {}

  // Writes or reads the section through a storage archive (defined with the compiled format).
  INIC_EXPORT void serialize(kel::stg::archive& archive);
};

template <>
struct inic::detail::MapValueTraits<IniSection> {
  // A new section holds an empty key map with 4 buckets and no room reserved, the same as a
  // copy of a default section would, without building the default's 1000-key reservation.
  static IniSection Inserted() {
    IniSection section{IniSection::Unreserved{}};
    section.keys.Rehash(BucketCountFor(0));
    return section;
  }
  // A loaded section is sized from the file's own counts, so it reserves nothing.
  static IniSection Loaded() { return IniSection{IniSection::Unreserved{}}; }
  // A shifted section's keys get the bucket count of their own entry count, as a section that
  // was assigned by copy would.
  static void Shifted(IniSection& section) {
    const std::uint32_t wanted = BucketCountFor(section.keys.Count());
    if (section.keys.BucketCount() != wanted) section.keys.Rehash(wanted);
  }
};

using SectionMap = OrderedHashMap<IniSection>;
