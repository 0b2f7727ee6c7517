/*
 * Checks that the hash maps of a document are sound, the section map first and then the key map of
 * each section, up to the first fault. Within a map the bucket count is checked before the chains
 * are walked, since the walk divides by it, and a lookup of every entry comes last, when the
 * chains are known to end.
 */
#include <inic/fuzz/map_invariants.h>

#include <cstdint>
#include <vector>

#include <inic/fuzz/content.h>
#include <inic/ini/ini_section.h>
#include <inic/tests/ini_dump.h>

namespace fuzz {
namespace {

using test::Quote;

template <class V>
std::string ChainFault(const OrderedHashMap<V>& map, ChainRules rules, const std::string& where) {
  const std::uint32_t count = map.Count();
  const std::uint32_t buckets = map.BucketCount();
  if (count == 0) {
    if (rules.exact_buckets && buckets != 0) return where + ": an empty map keeps its buckets";
    return {};
  }
  // 8 & 7 is 0 but 6 & 5 is 4, so only powers of two pass.
  const bool power_of_two = buckets >= 4 && (buckets & (buckets - 1)) == 0;
  if (!power_of_two || buckets < BucketCountFor(count) ||
      (rules.exact_buckets && buckets != BucketCountFor(count))) {
    return where + ": " + std::to_string(buckets) + " buckets for " + std::to_string(count) +
           " entries";
  }
  std::vector<bool> seen(count);
  std::uint32_t linked = 0;
  for (std::uint32_t b = 0; b < buckets; ++b) {
    // Indexes must fall strictly along a chain, and starting from count bounds the head too: with
    // 3 entries, 2 then 0 passes, while 0 then 2 fails. This also stops the walk on a chain that
    // loops.
    std::int64_t previous = std::int64_t{count};
    for (std::int32_t i = map.Buckets()[b]; i != -1;
         i = map.At(static_cast<std::uint32_t>(i)).next) {
      if (i < 0 || i >= previous) {
        return where + ": chain " + std::to_string(b) + " holds " + std::to_string(i) + " after " +
               std::to_string(previous);
      }
      const auto index = static_cast<std::uint32_t>(i);
      if (map.At(index).hash % buckets != b) {
        return where + ": entry " + std::to_string(i) + " on chain " + std::to_string(b);
      }
      seen[index] = true;
      ++linked;
      previous = i;
    }
  }
  // The hash allows an entry on one chain only and the falling indexes let it appear there once,
  // so the totals agree only when every entry is linked.
  if (linked != count) {
    return where + ": " + std::to_string(linked) + " of " + std::to_string(count) +
           " entries on chains";
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& entry = map.At(i);
    if (rules.hashes_match_keys && entry.hash != Fnv1(entry.key)) {
      return where + ": entry " + std::to_string(i) + " has a hash that is not its key's";
    }
    // Of equal keys with equal hashes the later entry is the one found.
    HashedKey probe;
    probe.key = entry.key;
    probe.hash = entry.hash;
    const std::int32_t found = map.Find(probe);
    // A repeated key may be found further on but never earlier, and a miss, -1, is below every i;
    // with unique keys the entry itself must come back.
    if (found < static_cast<std::int32_t>(i) ||
        (rules.hashes_match_keys && found != static_cast<std::int32_t>(i))) {
      return where + ": entry " + std::to_string(i) + " " + Quote(entry.key) + " is found at " +
             std::to_string(found);
    }
  }
  return {};
}

}  // namespace

std::string ChainFaultOf(const CRaIniFile& document, ChainRules rules) {
  const SectionMap& sections = document.Sections();
  std::string fault = ChainFault(sections, rules, "sections");
  for (std::uint32_t i = 0; fault.empty() && i < sections.Count(); ++i) {
    fault = ChainFault(sections.At(i).value.keys, rules, "keys of section " + std::to_string(i));
  }
  return fault;
}

}  // namespace fuzz
