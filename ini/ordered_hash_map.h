// An ordered hash map: entries stored densely in insertion order, found through an array of
// bucket heads whose chains run through the entries by index. The document's two maps
// (ini/ini_section.h) are its uses. A map whose chains grow long, as keys chosen to collide make
// them, also finds its entries through a CollisionIndex, which leaves the chains as they are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <inic/platform/export.h>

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

namespace inic::detail {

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

// The library's loaders' way to a map's entries, defined in its own code only (ini/map_access.h).
struct MapAccess;

// A keyed hash of a key and the FNV-1 hash stored with it, under a secret drawn once per process.
// Input cannot steer it as it steers FNV-1, whose last unit alone sets the low 16 bits.
INIC_EXPORT std::uint32_t SecretKeyHash(std::u16string_view key, std::uint32_t hash) noexcept;
// The same of the key whose units are these ASCII bytes.
INIC_EXPORT std::uint32_t SecretKeyHash(std::string_view ascii, std::uint32_t hash) noexcept;

// A second way into a map's entries, for a map whose chains have grown long: open addressing
// over SecretKeyHash. For each distinct pair of key and stored hash it holds the highest index
// that has the pair, the entry that a walk of the pair's chain finds. The chains stay as they
// are; the index only saves walking them.
class INIC_EXPORT CollisionIndex {
 public:
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

  // Room for count pairs.
  explicit CollisionIndex(std::uint32_t count);

  // The slot of the pair whose secret hash is tag and for which same(index) holds, or kNoSlot.
  template <class Same>
  std::uint32_t SlotOf(std::uint32_t tag, Same same) const {
    for (std::uint32_t s = tag & mask_;; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.index == -1) return kNoSlot;
      if (slot.tag == tag && same(slot.index)) return s;
    }
  }
  std::int32_t IndexAt(std::uint32_t slot) const { return slots_[slot].index; }
  // Starts loading the slot at which a search for tag begins.
  void Prefetch(std::uint32_t tag) const {
#if defined(__GNUC__)
    __builtin_prefetch(&slots_[tag & mask_]);
#endif
  }
  void SetIndexAt(std::uint32_t slot, std::int32_t index) {
    slots_[slot].index = index;
  }

  // Makes room for one more pair, so that the Add after it cannot fail.
  void Reserve();
  // Records a pair that is not present yet.
  void Add(std::uint32_t tag, std::int32_t index) noexcept;
  // The slot's pair has left the map.
  void Remove(std::uint32_t slot) noexcept;
  // The entries after position have moved one place down.
  void Shift(std::int32_t position) noexcept;

 private:
  struct Slot {
    std::int32_t index = -1;
    std::uint32_t tag = 0;
  };

  std::vector<Slot> slots_;
  std::uint32_t mask_ = 0;
  std::uint32_t used_ = 0;
};

}  // namespace inic::detail

template <class V>
class OrderedHashMap {
 public:
  using Entry = HashEntry<V>;

  struct InsertResult {
    std::uint32_t position;
    bool inserted;
  };

  // A chain may grow to this many entries before the map gives itself a CollisionIndex. Chains
  // hold one entry on average, and as long a chain as this is all but impossible unless the keys
  // were chosen to collide.
  static constexpr std::uint32_t kLongChain = 12;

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
    const Probe probe = ProbeFor(record.first.hash, record.first.key);
    if (probe.found != -1) return {static_cast<std::uint32_t>(probe.found), false};
    V value(std::as_const(record.second));
    return {Add(std::move(record.first.key), record.first.hash, std::move(value), probe), true};
  }

  // The value of key, which is first added with Traits::Inserted() when absent.
  V& FindOrInsert(const char16_t* key) { return FindOrInsert(std::u16string_view(key)); }
  V& FindOrInsert(std::u16string_view key) { return FindOrAdd(key); }
  // The same for a key the caller no longer needs: a new entry takes it over without a copy.
  V& FindOrInsert(std::u16string&& key) { return FindOrAdd(std::move(key)); }

  // Removes the entry at position and returns the same position, which then names the entry
  // that followed it, or the end position.
  std::uint32_t Erase(std::uint32_t position) {
    if (position >= Count()) return Count();
    if (index_ != nullptr) Unindex(static_cast<std::int32_t>(position));
    const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(position);
    std::move(first + 1, entries_.end(), first);
    entries_.pop_back();
    for (std::size_t i = position; i < entries_.size(); ++i) Traits::Shifted(entries_[i].value);
    const std::uint32_t n = BucketCountFor(Count());
    Relink(n, !OnlySplits(n));
    return position;
  }

  // Sets the bucket count to exactly n (n >= 1) and relinks every entry from its stored hash.
  void Rehash(std::uint32_t n) { Relink(n, true); }

  // Room for n entries and at least BucketCountFor(n) buckets.
  void Reserve(std::uint32_t n) {
    if (entries_.capacity() < n) entries_.reserve(n);
    const std::uint32_t a = BucketCountFor(n);
    if (BucketCount() < a) Relink(a, !OnlySplits(a));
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
    index_.reset();
  }

  std::uint32_t Count() const { return static_cast<std::uint32_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  const Entry& At(std::uint32_t index) const { return entries_[index]; }
  std::span<const Entry> Entries() const { return entries_; }
  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

  std::uint32_t BucketCount() const { return static_cast<std::uint32_t>(buckets_.size()); }
  std::span<const std::int32_t> Buckets() const { return buckets_; }
  std::size_t Capacity() const { return entries_.capacity(); }
  // Whether lookups go through a CollisionIndex instead of walking the chains.
  bool HasCollisionIndex() const { return index_ != nullptr; }

 private:
  using Traits = inic::detail::MapValueTraits<V>;
  friend struct inic::detail::MapAccess;

  // Sets the entry count to n for a loader, which must then set every entry's key, hash and
  // value and call Rehash before the next lookup. Buckets and links are left stale.
  void ResizeForLoad(std::uint32_t n) {
    index_.reset();
    if (n < Count()) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(n), entries_.end());
      return;
    }
    if (entries_.capacity() < n) entries_.reserve(n);
    while (entries_.size() < n) entries_.emplace_back(std::u16string(), 0u, Traits::Loaded());
  }

  // Write access to an entry; its hash must stay HashWide of its key, and a changed key calls
  // for a Rehash before the next lookup.
  Entry& MutableAt(std::uint32_t index) { return entries_[index]; }

  // What a lookup before an insert learnt: the entry found or -1, the key's secret hash when
  // the map has an index, and whether a missed chain was long enough to call for one.
  struct Probe {
    std::int32_t found;
    std::uint32_t tag;
    bool long_chain;
  };

  // Key is std::u16string_view, copied into a new entry, or std::u16string, moved into it.
  template <class Key>
  V& FindOrAdd(Key&& key) {
    const std::u16string_view text(key);
    const std::uint32_t hash = HashWide(text);
    const Probe probe = ProbeFor(hash, text);
    if (probe.found != -1) return entries_[static_cast<std::size_t>(probe.found)].value;
    return entries_[Add(std::u16string(std::forward<Key>(key)), hash, Traits::Inserted(), probe)]
        .value;
  }

  // hash mod n; a mask for the powers of two that every map in the system uses.
  static std::uint32_t BucketOf(std::uint32_t hash, std::uint32_t n) {
    return (n & (n - 1)) == 0 ? hash & (n - 1) : hash % n;
  }

  // Whether relinking over n buckets can only split chains, never join them: n is a multiple
  // of a power-of-two bucket count.
  bool OnlySplits(std::uint32_t n) const {
    const std::uint32_t old = BucketCount();
    return old != 0 && (old & (old - 1)) == 0 && (n & (old - 1)) == 0;
  }

  auto SameAs(std::uint32_t hash, std::u16string_view key) const {
    return [this, hash, key](std::int32_t i) {
      const Entry& entry = entries_[static_cast<std::size_t>(i)];
      return entry.hash == hash && entry.key == key;
    };
  }

  std::int32_t FindIndexed(std::uint32_t tag, std::uint32_t hash, std::u16string_view key) const {
    const std::uint32_t slot = index_->SlotOf(tag, SameAs(hash, key));
    return slot == inic::detail::CollisionIndex::kNoSlot ? -1 : index_->IndexAt(slot);
  }

  // The lookup by the index, out of line so that the walks of ordinary maps stay as tight.
  [[gnu::noinline]] Probe ProbeIndex(std::uint32_t hash, std::u16string_view key) const {
    const std::uint32_t tag = inic::detail::SecretKeyHash(key, hash);
    return {FindIndexed(tag, hash, key), tag, false};
  }

  std::int32_t FindHashed(std::uint32_t hash, std::u16string_view key) const {
    if (index_ != nullptr) [[unlikely]] {
      return ProbeIndex(hash, key).found;
    }
    std::int32_t i = buckets_[BucketOf(hash, BucketCount())];
    while (i != -1) {
      const Entry& entry = entries_[static_cast<std::size_t>(i)];
      if (entry.hash == hash && entry.key == key) return i;
      i = entry.next;
    }
    return -1;
  }

  // FindHashed for an insert, which also counts the chain it walks in vain.
  Probe ProbeFor(std::uint32_t hash, std::u16string_view key) const {
    if (index_ != nullptr) [[unlikely]] {
      return ProbeIndex(hash, key);
    }
    if (entries_.empty()) return {-1, 0, false};
    std::uint32_t walked = 0;
    for (std::int32_t i = buckets_[BucketOf(hash, BucketCount())]; i != -1; ++walked) {
      const Entry& entry = entries_[static_cast<std::size_t>(i)];
      if (entry.hash == hash && entry.key == key) return {i, 0, false};
      i = entry.next;
    }
    return {-1, 0, walked >= kLongChain};
  }

  // Appends the entry that probe missed; a long chain gives the map its index.
  std::uint32_t Add(std::u16string key, std::uint32_t hash, V value, const Probe& probe) {
    const bool indexed = index_ != nullptr;
    if (indexed) index_->Reserve();
    const std::uint32_t p = Append(std::move(key), hash, std::move(value));
    if (indexed) {
      index_->Add(probe.tag, static_cast<std::int32_t>(p));
    } else if (probe.long_chain && index_ == nullptr) {
      BuildIndex();
    }
    return p;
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
      Relink(a, !OnlySplits(a));
    } else {
      const std::uint32_t b = BucketOf(hash, BucketCount());
      entries_[p].next = buckets_[b];
      buckets_[b] = static_cast<std::int32_t>(p);
    }
    return p;
  }

  // Sets the bucket count to exactly n and relinks every entry. Where the chains may have
  // grown (anything but a split), their lengths are counted on the way, and one longer than
  // kLongChain gives the map its index.
  void Relink(std::uint32_t n, bool may_lengthen) {
    if (may_lengthen && index_ == nullptr && entries_.size() > kLongChain) {
      RelinkCounting(n);
      return;
    }
    buckets_.assign(n, -1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::uint32_t b = BucketOf(entries_[i].hash, n);
      entries_[i].next = buckets_[b];
      buckets_[b] = static_cast<std::int32_t>(i);
    }
  }

  // Out of line, to keep the common relink and the inserts that call it small.
  [[gnu::noinline]] void RelinkCounting(std::uint32_t n) {
    std::uint8_t small[1024];
    std::vector<std::uint8_t> large;
    std::uint8_t* lengths = small;
    if (n > sizeof small) {
      large.resize(n);
      lengths = large.data();
    } else {
      std::fill_n(small, n, std::uint8_t{0});
    }
    buckets_.assign(n, -1);
    bool long_chain = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::uint32_t b = BucketOf(entries_[i].hash, n);
      entries_[i].next = buckets_[b];
      buckets_[b] = static_cast<std::int32_t>(i);
      if (!long_chain && ++lengths[b] > kLongChain) long_chain = true;
    }
    if (long_chain) BuildIndex();
  }

  // Indexes every entry. Without memory for the index the map goes on walking its chains,
  // which costs time but gives the same answers.
  [[gnu::noinline]] void BuildIndex() noexcept {
    try {
      auto index = std::make_unique<inic::detail::CollisionIndex>(Count());
      // A batch of secret hashes at a time, their slots fetched before they are needed.
      constexpr std::uint32_t kBatch = 16;
      std::uint32_t tags[kBatch];
      for (std::uint32_t first = 0; first < Count(); first += kBatch) {
        const std::uint32_t batch = std::min(kBatch, Count() - first);
        for (std::uint32_t j = 0; j < batch; ++j) {
          const Entry& entry = entries_[first + j];
          tags[j] = inic::detail::SecretKeyHash(entry.key, entry.hash);
          index->Prefetch(tags[j]);
        }
        for (std::uint32_t j = 0; j < batch; ++j) {
          const auto i = static_cast<std::int32_t>(first + j);
          const Entry& entry = entries_[first + j];
          const std::uint32_t slot = index->SlotOf(tags[j], SameAs(entry.hash, entry.key));
          if (slot == inic::detail::CollisionIndex::kNoSlot) {
            index->Add(tags[j], i);
          } else {
            index->SetIndexAt(slot, i);  // a loaded duplicate
          }
        }
      }
      index_ = std::move(index);
    } catch (const std::exception&) {
    }
  }

  // Takes the entry at position out of the index before Erase moves the later ones down. If
  // the index held it for its pair, a lower entry of the same pair (only a loaded file has
  // such) takes its place.
  void Unindex(std::int32_t position) {
    const Entry& gone = entries_[static_cast<std::size_t>(position)];
    const auto same = SameAs(gone.hash, gone.key);
    const std::uint32_t slot =
        index_->SlotOf(inic::detail::SecretKeyHash(gone.key, gone.hash), same);
    if (slot != inic::detail::CollisionIndex::kNoSlot && index_->IndexAt(slot) == position) {
      std::int32_t lower = position - 1;
      while (lower >= 0 && !same(lower)) --lower;
      if (lower == -1) {
        index_->Remove(slot);
      } else {
        index_->SetIndexAt(slot, lower);
      }
    }
    index_->Shift(position);
  }

  std::vector<std::int32_t> buckets_;
  std::vector<Entry> entries_;
  std::unique_ptr<inic::detail::CollisionIndex> index_;
};
