// The map's loader protocol, inside the library only: not installed with the map's header.
#pragma once

#include <cstdint>

#include <inic/ini/ordered_hash_map.h>

namespace inic::detail {

// The map's loader protocol, for the library's own code that fills entries in place (the
// compiled format's reader, the parse's merge, the document's updates): a map keeps it from its
// callers, since between ResizeForLoad and the Rehash that must follow, lookups go wrong.
struct MapAccess {
  template <class V>
  static void ResizeForLoad(OrderedHashMap<V>& map, std::uint32_t n) {
    map.ResizeForLoad(n);
  }
  template <class V>
  static HashEntry<V>& MutableAt(OrderedHashMap<V>& map, std::uint32_t index) {
    return map.MutableAt(index);
  }
};

}  // namespace inic::detail
