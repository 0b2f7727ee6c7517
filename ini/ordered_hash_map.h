// The ordered hash map that holds an INI document: entries stored densely in insertion order,
// found through an array of bucket heads whose chains run through the entries by index.
//
// SectionMap maps section names to IniSection, KeyMap maps keys to values. Both keep their
// entries in document order, which is the order of text output and of the compiled file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"

namespace kel::stg {
class archive;
}

// 32-bit FNV-1 over UTF-16 code units, one step per unit. The wide-string form hashes every
// unit, NUL units included.
constexpr std::uint32_t HashWide(std::u16string_view key) {
  std::uint32_t h = 0x811C9DC5u;
  for (const char16_t unit : key) h = (h * 16777619u) ^ static_cast<std::uint32_t>(unit);
  return h;
}

// The NUL-terminated form stops before the first NUL.
constexpr std::uint32_t HashWide(const char16_t* key) {
  std::uint32_t h = 0x811C9DC5u;
  for (; *key != u'\0'; ++key) h = (h * 16777619u) ^ static_cast<std::uint32_t>(*key);
  return h;
}

// 4, doubled while below n.
constexpr std::uint32_t BucketCountFor(std::uint32_t n) {
  std::uint32_t count = 4;
  while (count < n) count *= 2;
  return count;
}

// A key made ready for lookup: its hash is computed once.
struct HashedKey {
  std::u16string key;
  std::uint32_t hash = 0;

  HashedKey() = default;
  explicit HashedKey(std::u16string k) : key(std::move(k)), hash(HashWide(key)) {}
};

template <class V>
struct HashEntry {
  std::u16string key;
  std::uint32_t hash = 0;
  V value;
  std::int32_t next = -1;

  HashEntry(std::u16string k, std::uint32_t h, V v)
      : key(std::move(k)), hash(h), value(std::move(v)) {}
};

// How a map makes and moves values of type V. The default suits plain values such as strings.
template <class V>
struct MapValueTraits {
  // The value that FindOrInsert gives a new key.
  static V Inserted() { return V(); }
  // The value of an entry that ResizeForLoad appends.
  static V Loaded() { return V(); }
  // Erase has moved the value one place down.
  static void Shifted(V&) {}
};

template <class V>
class OrderedHashMap {
 public:
  using Entry = HashEntry<V>;
  using Traits = MapValueTraits<V>;

  struct InsertResult {
    std::uint32_t position;
    bool inserted;
  };

  OrderedHashMap() = default;
  OrderedHashMap(OrderedHashMap&&) noexcept = default;
  OrderedHashMap& operator=(OrderedHashMap&&) noexcept = default;
  ~OrderedHashMap() = default;

  // A copy holds the entries in an array of exactly their count, with the bucket count that
  // count calls for, whatever the source had.
  OrderedHashMap(const OrderedHashMap& other) {
    entries_.reserve(other.entries_.size());
    entries_ = other.entries_;
    Rehash(BucketCountFor(Count()));
  }
  OrderedHashMap& operator=(const OrderedHashMap& other) {
    if (this != &other) {
      OrderedHashMap copy(other);
      *this = std::move(copy);
    }
    return *this;
  }

  // Index of the entry whose key equals key, or -1.
  std::int32_t Find(const char16_t* key) const {
    if (entries_.empty()) return -1;
    return FindHashed(HashWide(key), std::u16string_view(key));
  }
  std::int32_t Find(std::u16string_view key) const {
    if (entries_.empty()) return -1;
    return FindHashed(HashWide(key), key);
  }
  std::int32_t Find(const HashedKey& key) const {
    if (entries_.empty()) return -1;
    return FindHashed(key.hash, key.key);
  }

  // Adds the record's key with a copy of its value unless the key is present. A copy, not the
  // record's own value: a copied section holds only its keys, whatever room the record's had.
  InsertResult Insert(std::pair<HashedKey, V> record) {
    const std::int32_t found = Find(record.first);
    if (found != -1) return {static_cast<std::uint32_t>(found), false};
    V value(std::as_const(record.second));
    return {Append(std::move(record.first.key), record.first.hash, std::move(value)), true};
  }

  // The value of key, which is first added with Traits::Inserted() when absent.
  V& FindOrInsert(const char16_t* key) { return FindOrInsert(std::u16string_view(key)); }
  V& FindOrInsert(std::u16string_view key) {
    const std::uint32_t hash = HashWide(key);
    const std::int32_t found = entries_.empty() ? -1 : FindHashed(hash, key);
    if (found != -1) return entries_[static_cast<std::size_t>(found)].value;
    return entries_[Append(std::u16string(key), hash, Traits::Inserted())].value;
  }
  // The same for a key the caller no longer needs: a new entry takes it over without a copy.
  V& FindOrInsert(std::u16string&& key) {
    const std::uint32_t hash = HashWide(key);
    const std::int32_t found = entries_.empty() ? -1 : FindHashed(hash, key);
    if (found != -1) return entries_[static_cast<std::size_t>(found)].value;
    return entries_[Append(std::move(key), hash, Traits::Inserted())].value;
  }

  // Removes the entry at position and returns the same position, which then names the entry
  // that followed it, or the end position.
  std::uint32_t Erase(std::uint32_t position) {
    if (position >= Count()) return Count();
    const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(position);
    std::move(first + 1, entries_.end(), first);
    entries_.pop_back();
    for (std::size_t i = position; i < entries_.size(); ++i) Traits::Shifted(entries_[i].value);
    Rehash(BucketCountFor(Count()));
    return position;
  }

  // Sets the bucket count to exactly n (n >= 1) and relinks every entry from its stored hash.
  void Rehash(std::uint32_t n) {
    buckets_.assign(n, -1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::uint32_t b = BucketOf(entries_[i].hash, n);
      entries_[i].next = buckets_[b];
      buckets_[b] = static_cast<std::int32_t>(i);
    }
  }

  // Room for n entries and at least BucketCountFor(n) buckets.
  void Reserve(std::uint32_t n) {
    if (entries_.capacity() < n) entries_.reserve(n);
    const std::uint32_t a = BucketCountFor(n);
    if (BucketCount() < a) Rehash(a);
  }

  // Room for n entries, buckets untouched: for a filler that can tell how many keys are coming,
  // so that the entry array is allocated once instead of growing step by step.
  void ReserveEntries(std::uint32_t n) {
    if (entries_.capacity() < n) entries_.reserve(n);
  }

  // Removes every entry and every bucket; both arrays keep their storage.
  void Clear() {
    entries_.clear();
    buckets_.clear();
  }

  // Sets the entry count to n for a loader, which must then set every entry's key, hash and
  // value and call Rehash before the next lookup. Buckets and links are left stale.
  void ResizeForLoad(std::uint32_t n) {
    if (n < Count()) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(n), entries_.end());
      return;
    }
    if (entries_.capacity() < n) entries_.reserve(n);
    while (entries_.size() < n) entries_.emplace_back(std::u16string(), 0u, Traits::Loaded());
  }

  std::uint32_t Count() const { return static_cast<std::uint32_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  const Entry& At(std::uint32_t index) const { return entries_[index]; }
  // Write access for loaders; an entry's hash must equal HashWide of its key.
  Entry& MutableAt(std::uint32_t index) { return entries_[index]; }
  std::span<const Entry> Entries() const { return entries_; }
  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

  std::uint32_t BucketCount() const { return static_cast<std::uint32_t>(buckets_.size()); }
  std::span<const std::int32_t> Buckets() const { return buckets_; }
  std::size_t Capacity() const { return entries_.capacity(); }

 private:
  // hash mod n; a mask for the powers of two that every map in the system uses.
  static std::uint32_t BucketOf(std::uint32_t hash, std::uint32_t n) {
    return (n & (n - 1)) == 0 ? hash & (n - 1) : hash % n;
  }

  std::int32_t FindHashed(std::uint32_t hash, std::u16string_view key) const {
    std::int32_t i = buckets_[BucketOf(hash, BucketCount())];
    while (i != -1) {
      const Entry& entry = entries_[static_cast<std::size_t>(i)];
      if (entry.hash == hash && entry.key == key) return i;
      i = entry.next;
    }
    return -1;
  }

  std::uint32_t Append(std::u16string key, std::uint32_t hash, V value) {
    const std::uint32_t p = Count();
    if (entries_.size() == entries_.capacity()) {
      entries_.reserve(
          std::max(entries_.capacity() + entries_.capacity() / 2, entries_.size() + 1));
    }
    entries_.emplace_back(std::move(key), hash, std::move(value));
    const std::uint32_t a = BucketCountFor(Count());
    if (a > BucketCount()) {
      Rehash(a);
    } else {
      const std::uint32_t b = BucketOf(hash, BucketCount());
      entries_[p].next = buckets_[b];
      buckets_[b] = static_cast<std::int32_t>(p);
    }
    return p;
  }

  std::vector<std::int32_t> buckets_;
  std::vector<Entry> entries_;
};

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
struct MapValueTraits<IniSection> {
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
