// The compiled document file, read and written: the sections and keys of a document in document
// order, as a little-endian image of its two levels of hash maps with every key's hash beside it
// (the layout is in stg/compiled_layout.h).
//
// The routines below make the same transfers over any archive, writing or reading; they ask
// is_loading() only where the two directions differ. Over a reading archive that is also a
// bounded_input every count and length is checked with require against the rest of its input
// before anything is sized from it. Over any other reader nothing is sized from a count or
// length: a map's bytes are gathered as they arrive and then loaded as from memory, a string
// grows piece by piece, so memory stays in proportion to the bytes the reader delivered.
#pragma once

#include <string>

#include <inic/ini/ini_section.h>
#include <inic/platform/export.h>
#include <inic/stg/archive.h>
#include <inic/stg/compiled_layout.h>

namespace kel::stg {

INIC_EXPORT void serialize_string(archive& ar, std::u16string& s);
// Reading sizes the map once from its count and relinks it once after its last entry, from
// the stored hashes, which are taken unchecked.
INIC_EXPORT void serialize_map(archive& ar, KeyMap& m);
INIC_EXPORT void serialize_map(archive& ar, SectionMap& m);

}  // namespace kel::stg
