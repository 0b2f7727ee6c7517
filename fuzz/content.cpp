/*
 * Reduces documents to plain records and turns those into strings, so that two states can be
 * compared as text and a mismatch printed. DumpOf goes through ContentOf and Dump and shows just
 * the sections and keys with their hashes; StructureOf walks the maps themselves and adds the
 * buckets, chain links, capacity and flags. Differ takes two strings from the same kind of dump
 * and returns the fault text.
 */
#include <inic/fuzz/content.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

#include <inic/ini/ini_section.h>
#include <inic/tests/ini_dump.h>

namespace fuzz {
namespace {

using test::Quote;

std::string Hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// Everything a map holds, its chains and reserved room included.
template <class V>
void AppendStructure(std::string& out, const OrderedHashMap<V>& map) {
  out += "buckets " + std::to_string(map.BucketCount()) + " [";
  for (const std::int32_t head : map.Buckets()) out += std::to_string(head) + " ";
  out += "] capacity " + std::to_string(map.Capacity()) + "\n";
  for (const auto& entry : map) {
    out += Quote(entry.key) + "#" + Hex(entry.hash) + " next " + std::to_string(entry.next);
    // A section nests a key map, so the call recurses one level; the branch must be if constexpr
    // because a key's value is a string with no keys member.
    if constexpr (std::is_same_v<V, IniSection>) {
      out += " name " + Quote(entry.value.name) + " keys ";
      AppendStructure(out, entry.value.keys);
    } else {
      out += " value " + Quote(entry.value) + "\n";
    }
  }
}

}  // namespace

std::uint32_t Fnv1(std::u16string_view units) {
  std::uint32_t h = 0x811C9DC5u;
  // The product wraps modulo 2^32 and comes before the XOR, which sets FNV-1 apart from FNV-1a; an
  // empty key hashes to the start value.
  for (const char16_t unit : units) h = (h * 0x01000193u) ^ unit;
  return h;
}

std::string Dump(const Content& content) {
  std::string out;
  for (const SectionRecord& section : content) {
    out += Quote(section.key) + "#" + Hex(section.hash) + "=" + Quote(section.name) + "{";
    for (const KeyRecord& key : section.keys) {
      out += Quote(key.key) + "#" + Hex(key.hash) + ":" + Quote(key.value) + ",";
    }
    out += "} ";
  }
  return out;
}

// Empty when expected and actual agree, else both around their first difference.
std::string Differ(const std::string& what, const std::string& expected,
                   const std::string& actual) {
  if (expected == actual) return {};
  // mismatch stops at the end of the shorter string, so first lies within both and substr cannot
  // go out of range. A difference at 500 shows characters 380 to 779 of each.
  const auto first = static_cast<std::size_t>(
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
      expected.begin());
  const std::size_t from = first < 120 ? 0 : first - 120;
  return what + ": differs at character " + std::to_string(first) + "\n  expected: ..." +
         expected.substr(from, 400) + "\n  actual:   ..." + actual.substr(from, 400);
}

Content ContentOf(const SectionMap& sections) {
  Content content;
  for (const auto& entry : sections) {
    SectionRecord section{entry.key, entry.hash, entry.value.name, {}};
    for (const auto& key : entry.value.keys) section.keys.push_back({key.key, key.hash, key.value});
    content.push_back(std::move(section));
  }
  return content;
}

std::string DumpOf(const CRaIniFile& document) {
  return Dump(ContentOf(document.Sections()));
}

std::string StructureOf(const CRaIniFile& document) {
  std::string out = document.IsLoaded() ? "loaded " : "not loaded ";
  out += document.IsUnicode() ? "unicode\n" : "not unicode\n";
  AppendStructure(out, document.Sections());
  return out;
}

}  // namespace fuzz
