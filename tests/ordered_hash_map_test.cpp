#include <inic/ini/ordered_hash_map.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/ini/map_access.h>
#include <inic/tests/ini_dump.h>

namespace {

using Buckets = std::vector<std::int32_t>;

template <class V>
Buckets BucketsOf(const OrderedHashMap<V>& map) {
  return Buckets(map.Buckets().begin(), map.Buckets().end());
}

template <class V>
std::vector<std::int32_t> NextsOf(const OrderedHashMap<V>& map) {
  std::vector<std::int32_t> nexts;
  for (const auto& entry : map) nexts.push_back(entry.next);
  return nexts;
}

std::vector<std::u16string> KeysOf(const KeyMap& map) {
  std::vector<std::u16string> keys;
  for (const auto& entry : map) keys.push_back(entry.key);
  return keys;
}

// Every entry carries its own hash and lies on exactly one chain, the one of its bucket, and
// every chain runs from the highest index down.
template <class V>
void ExpectConsistent(const OrderedHashMap<V>& map) {
  const std::uint32_t n = map.BucketCount();
  if (map.Count() == 0) return;
  ASSERT_GE(n, BucketCountFor(map.Count()));
  ASSERT_EQ(n & (n - 1), 0u) << "bucket count " << n << " is not a power of two";
  std::vector<int> seen(map.Count(), 0);
  for (std::uint32_t b = 0; b < n; ++b) {
    std::int32_t previous = std::numeric_limits<std::int32_t>::max();
    for (std::int32_t i = map.Buckets()[b]; i != -1;
         i = map.At(static_cast<std::uint32_t>(i)).next) {
      ASSERT_LT(i, previous) << "chain of bucket " << b << " is not descending";
      ASSERT_LT(static_cast<std::uint32_t>(i), map.Count());
      const auto& entry = map.At(static_cast<std::uint32_t>(i));
      EXPECT_EQ(entry.hash, HashWide(std::u16string_view(entry.key)));
      EXPECT_EQ(entry.hash % n, b);
      ++seen[static_cast<std::size_t>(i)];
      previous = i;
    }
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "entry " << i;
}

KeyMap MapOf(std::initializer_list<const char16_t*> keys) {
  KeyMap map;
  for (const char16_t* key : keys) map.FindOrInsert(std::u16string_view(key)) = key;
  return map;
}

TEST(HashWide, IsFnv1OverUnits) {
  static_assert(HashWide(std::u16string_view()) == 0x811C9DC5u);
  EXPECT_EQ(HashWide(std::u16string_view(u"abc")), 0x439C2F4Bu);
  EXPECT_EQ(HashWide(std::u16string_view(u"\u4E2D")), 0x050C1332u);
  EXPECT_EQ(HashWide(std::u16string_view(u"a")), 0x050C5D7Eu);
  EXPECT_EQ(HashWide(std::u16string_view(u"b")), 0x050C5D7Du);
  EXPECT_EQ(HashWide(std::u16string_view(u"e")), 0x050C5D7Au);
  // The NUL-terminated form stops at the first NUL; the wide-string form goes on over it.
  const std::u16string withNul(u"ab\0c", 4);
  EXPECT_EQ(HashWide(withNul.c_str()), HashWide(std::u16string_view(u"ab")));
  EXPECT_NE(HashWide(std::u16string_view(withNul)), HashWide(std::u16string_view(u"ab")));
  EXPECT_EQ(HashWide(u""), 0x811C9DC5u);
}

TEST(BucketCountFor, StartsAtFourAndDoubles) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 4},
      {1, 4},
      {4, 4},
      {5, 8},
      {8, 8},
      {9, 16},
      {128, 128},
      {129, 256},
      {1000, 1024},
      {1024, 1024},
      {1u << 31, 1u << 31},
  };
  for (const auto& [n, buckets] : cases) EXPECT_EQ(BucketCountFor(n), buckets) << n;
}

TEST(OrderedHashMap, ChainsOfTheWorkedExample) {
  KeyMap map = MapOf({u"a", u"b", u"e"});
  EXPECT_EQ(BucketsOf(map), (Buckets{-1, 1, 2, -1}));
  EXPECT_EQ(NextsOf(map), (std::vector<std::int32_t>{-1, -1, 0}));
  EXPECT_EQ(map.Find(u"a"), 0);
  EXPECT_EQ(map.Find(u"e"), 2);
  EXPECT_EQ(map.Find(u"f"), -1);

  map.FindOrInsert(std::u16string_view(u"f"));
  EXPECT_EQ(map.BucketCount(), 4u);
  map.FindOrInsert(std::u16string_view(u"g"));
  EXPECT_EQ(map.BucketCount(), 8u);
  ExpectConsistent(map);
  // a..g hash to ...7E, 7D, 7A, 79, 78: over eight buckets a sits alone in 6, b in 5.
  EXPECT_EQ(BucketsOf(map), (Buckets{4, 3, 2, -1, -1, 1, 0, -1}));
}

TEST(OrderedHashMap, InsertOfAPresentKeyChangesNothing) {
  KeyMap map = MapOf({u"a", u"b", u"e"});
  const Buckets buckets = BucketsOf(map);
  const auto result = map.Insert({HashedKey(u"b"), u"other"});
  EXPECT_EQ(result.position, 1u);
  EXPECT_FALSE(result.inserted);
  EXPECT_EQ(map.At(1).value, u"b");
  EXPECT_EQ(KeysOf(map), (std::vector<std::u16string>{u"a", u"b", u"e"}));
  EXPECT_EQ(BucketsOf(map), buckets);

  EXPECT_EQ(map.FindOrInsert(u"e"), u"e");
  EXPECT_EQ(map.Count(), 3u);

  const auto added = map.Insert({HashedKey(u"z"), u"new"});
  EXPECT_EQ(added.position, 3u);
  EXPECT_TRUE(added.inserted);
  EXPECT_EQ(map.At(3).value, u"new");
}

TEST(OrderedHashMap, EraseShiftsRehashesAndReturnsTheSamePosition) {
  KeyMap map = MapOf({u"a", u"b", u"c", u"d", u"e"});
  ASSERT_EQ(map.BucketCount(), 8u);
  EXPECT_EQ(map.Erase(5), 5u);  // the end position
  EXPECT_EQ(map.BucketCount(), 8u);
  EXPECT_EQ(map.Count(), 5u);

  EXPECT_EQ(map.Erase(1), 1u);
  EXPECT_EQ(map.At(1).key, u"c");
  EXPECT_EQ(KeysOf(map), (std::vector<std::u16string>{u"a", u"c", u"d", u"e"}));
  EXPECT_EQ(map.BucketCount(), 4u);
  ExpectConsistent(map);
  EXPECT_EQ(map.Find(u"b"), -1);
  EXPECT_EQ(map.Find(u"e"), 3);

  EXPECT_EQ(map.Erase(3), 3u);  // the last entry: the end position comes back
  EXPECT_EQ(map.Count(), 3u);

  KeyMap single = MapOf({u"only"});
  EXPECT_EQ(single.Erase(0), 0u);
  EXPECT_EQ(single.Count(), 0u);
  EXPECT_EQ(BucketsOf(single), (Buckets{-1, -1, -1, -1}));
}

TEST(OrderedHashMap, BucketCountsOfTheDocumentsSectionMap) {
  SectionMap sections;
  sections.Reserve(100);
  EXPECT_EQ(sections.BucketCount(), 128u);
  EXPECT_EQ(sections.Capacity(), 100u);
  for (int i = 0; i < 128; ++i)
    sections.FindOrInsert(
        std::u16string_view(u"s" + std::u16string(1, static_cast<char16_t>(u'0' + i))));
  EXPECT_EQ(sections.BucketCount(), 128u);
  sections.FindOrInsert(std::u16string_view(u"the 129th"));
  EXPECT_EQ(sections.BucketCount(), 256u);
  ExpectConsistent(sections);

  sections.Reserve(10);
  EXPECT_EQ(sections.BucketCount(), 256u);

  SectionMap ten;
  ten.Reserve(100);
  for (char16_t c = u'a'; c < u'a' + 10; ++c) ten.FindOrInsert(std::u16string(1, c));
  EXPECT_EQ(ten.BucketCount(), 128u);
  ten.Erase(4);
  EXPECT_EQ(ten.BucketCount(), 16u);
  ExpectConsistent(ten);
}

TEST(OrderedHashMap, ReserveMakesExactRoomAndNeverLowersBuckets) {
  KeyMap map;
  EXPECT_EQ(map.Find(u"a"), -1);  // no buckets at all
  map.Reserve(10);
  EXPECT_EQ(map.Capacity(), 10u);
  EXPECT_EQ(map.BucketCount(), 16u);
  EXPECT_EQ(BucketsOf(map), Buckets(16, -1));
  map.Reserve(3);
  EXPECT_EQ(map.Capacity(), 10u);
  EXPECT_EQ(map.BucketCount(), 16u);
}

TEST(OrderedHashMap, KeysHandedOverAreStoredLikeCopiedOnes) {
  KeyMap copied;
  KeyMap moved;
  for (char16_t c = u'a'; c < u'a' + 9; ++c) {
    const std::u16string key = u"key " + std::u16string(1, c);
    copied.FindOrInsert(std::u16string_view(key)) = key;
    std::u16string handed = key;
    moved.FindOrInsert(std::move(handed)) = key;
  }
  std::u16string again = u"key a";
  moved.FindOrInsert(std::move(again)) = u"new";
  copied.FindOrInsert(u"key a") = u"new";
  EXPECT_EQ(KeysOf(moved), KeysOf(copied));
  EXPECT_EQ(BucketsOf(moved), BucketsOf(copied));
  EXPECT_EQ(NextsOf(moved), NextsOf(copied));
  EXPECT_EQ(moved.At(0).value, u"new");
  ExpectConsistent(moved);
}

TEST(OrderedHashMap, ReserveEntriesMakesRoomWithoutTouchingBuckets) {
  KeyMap map = MapOf({u"a", u"b"});
  const Buckets buckets = BucketsOf(map);
  map.ReserveEntries(50);
  EXPECT_EQ(map.Capacity(), 50u);
  EXPECT_EQ(BucketsOf(map), buckets);
  map.ReserveEntries(3);
  EXPECT_EQ(map.Capacity(), 50u);
  for (int i = 0; i < 3; ++i) map.FindOrInsert(std::u16string(2, static_cast<char16_t>(u'p' + i)));
  EXPECT_EQ(map.BucketCount(), 8u);  // as for five keys without the reservation
  ExpectConsistent(map);
}

TEST(OrderedHashMap, EntryStorageGrowsByHalf) {
  KeyMap map;
  std::vector<std::size_t> capacities;
  for (int i = 0; i < 20; ++i) {
    map.FindOrInsert(std::u16string(1, static_cast<char16_t>(u'A' + i)));
    if (capacities.empty() || capacities.back() != map.Capacity()) {
      capacities.push_back(map.Capacity());
    }
  }
  EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 3, 4, 6, 9, 13, 19, 28}));
}

TEST(OrderedHashMap, ClearDropsEntriesAndBucketsButKeepsStorage) {
  KeyMap map = MapOf({u"a", u"b", u"c", u"d", u"e"});
  const std::size_t capacity = map.Capacity();
  map.Clear();
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_EQ(map.BucketCount(), 0u);
  EXPECT_EQ(map.Capacity(), capacity);
  EXPECT_EQ(map.Find(u"a"), -1);
  const auto result = map.Insert({HashedKey(u"x"), u"1"});
  EXPECT_EQ(result.position, 0u);
  EXPECT_EQ(map.BucketCount(), 4u);
  ExpectConsistent(map);
}

TEST(OrderedHashMap, KeysMatchExactlyOverAllTheirUnits) {
  KeyMap map;
  const std::u16string withNul(u"k\0x", 3);
  map.FindOrInsert(std::u16string_view(u"Key")) = u"upper";
  map.FindOrInsert(std::u16string_view(u"key")) = u"lower";
  map.FindOrInsert(std::u16string_view(withNul)) = u"nul";
  EXPECT_EQ(map.Count(), 3u);
  EXPECT_EQ(map.Find(std::u16string_view(withNul)), 2);
  EXPECT_EQ(map.At(2).hash, HashWide(std::u16string_view(withNul)));
  // The NUL-terminated forms see only "k" and can never reach the entry.
  EXPECT_EQ(map.Find(withNul.c_str()), -1);
  map.FindOrInsert(withNul.c_str()) = u"k alone";
  EXPECT_EQ(map.Count(), 4u);
  EXPECT_EQ(map.At(3).key, u"k");
  EXPECT_EQ(map.Find(std::u16string_view(u"KEY")), -1);
}

TEST(OrderedHashMap, SectionsComeWithoutReservedRoom) {
  const IniSection fresh;
  EXPECT_EQ(fresh.keys.Capacity(), 1000u);
  EXPECT_EQ(fresh.keys.BucketCount(), 1024u);

  SectionMap sections;
  IniSection& made = sections.FindOrInsert(u"s");
  EXPECT_EQ(made.name, u"");
  EXPECT_EQ(made.keys.Count(), 0u);
  EXPECT_EQ(made.keys.Capacity(), 0u);
  EXPECT_EQ(BucketsOf(made.keys), Buckets(4, -1));
  made.keys.FindOrInsert(u"k") = u"v";

  // A default section handed to Insert is stored as a copy, which reserves nothing either.
  const auto inserted = sections.Insert({HashedKey(u"t"), IniSection()});
  const IniSection& stored = sections.At(inserted.position).value;
  EXPECT_EQ(stored.keys.Capacity(), 0u);
  EXPECT_EQ(stored.keys.BucketCount(), 4u);

  EXPECT_EQ(&sections.FindOrInsert(std::u16string_view(u"s")), &sections.At(0).value);
  EXPECT_EQ(sections.At(0).value.keys.Count(), 1u);
}

TEST(OrderedHashMap, ErasedSectionsLeaveShiftedKeyMapsSizedToTheirKeys) {
  SectionMap sections;
  sections.FindOrInsert(u"gone");
  IniSection& kept = sections.FindOrInsert(u"kept");
  for (int i = 0; i < 5; ++i)
    kept.keys.FindOrInsert(std::u16string(1, static_cast<char16_t>(u'a' + i)));
  kept.keys.Reserve(100);  // 128 buckets
  sections.Erase(0);
  const KeyMap& keys = sections.At(0).value.keys;
  EXPECT_EQ(keys.BucketCount(), 8u);
  EXPECT_EQ(keys.Count(), 5u);
  ExpectConsistent(keys);
  EXPECT_EQ(keys.Find(u"c"), 2);
}

TEST(OrderedHashMap, ResizeForLoadMakesBareEntriesForTheLoader) {
  SectionMap sections;
  inic::detail::MapAccess::ResizeForLoad(sections, 3);
  ASSERT_EQ(sections.Count(), 3u);
  EXPECT_EQ(sections.BucketCount(), 0u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto& entry = sections.At(i);
    EXPECT_EQ(entry.key, u"");
    EXPECT_EQ(entry.hash, 0u);
    EXPECT_EQ(entry.next, -1);
    // Memory follows the content: a loaded section reserves nothing for its keys.
    EXPECT_EQ(entry.value.keys.Capacity(), 0u);
    EXPECT_EQ(entry.value.keys.BucketCount(), 0u);
  }
  const char16_t* names[] = {u"x", u"y", u"z"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto& entry = inic::detail::MapAccess::MutableAt(sections, i);
    entry.key = names[i];
    entry.hash = HashWide(names[i]);
    entry.value.name = names[i];
  }
  sections.Rehash(BucketCountFor(3));
  EXPECT_EQ(sections.BucketCount(), 4u);
  ExpectConsistent(sections);
  EXPECT_EQ(sections.Find(u"y"), 1);

  // Shrinking keeps the first entries and leaves the buckets to the caller.
  const Buckets buckets = BucketsOf(sections);
  inic::detail::MapAccess::ResizeForLoad(sections, 1);
  EXPECT_EQ(sections.Count(), 1u);
  EXPECT_EQ(sections.At(0).key, u"x");
  EXPECT_EQ(BucketsOf(sections), buckets);
  inic::detail::MapAccess::ResizeForLoad(sections, 0);
  EXPECT_EQ(sections.Find(u"x"), -1);
}

TEST(OrderedHashMap, CopiesHoldExactlyTheirEntries) {
  KeyMap source;
  source.Reserve(1000);
  source.FindOrInsert(u"a") = u"1";
  source.FindOrInsert(u"b") = u"2";
  const KeyMap copy(source);
  EXPECT_EQ(copy.Capacity(), 2u);
  EXPECT_EQ(copy.BucketCount(), 4u);
  EXPECT_EQ(KeysOf(copy), KeysOf(source));
  EXPECT_EQ(copy.At(1).value, u"2");
  ExpectConsistent(copy);

  KeyMap emptySource;
  emptySource.Reserve(1000);
  EXPECT_EQ(KeyMap(emptySource).BucketCount(), 4u);

  KeyMap target = MapOf({u"p", u"q", u"r", u"s", u"t", u"u"});
  target = source;
  EXPECT_EQ(KeysOf(target), KeysOf(source));
  EXPECT_EQ(target.Capacity(), 2u);
  EXPECT_EQ(target.BucketCount(), 4u);
  EXPECT_EQ(target.Find(u"p"), -1);
  target.FindOrInsert(u"c");
  EXPECT_EQ(source.Count(), 2u);  // the copy is independent

  const IniSection section = [] {
    IniSection s;
    s.name = u"n";
    s.keys.FindOrInsert(u"k") = u"v";
    return s;
  }();
  const IniSection sectionCopy(section);
  EXPECT_EQ(sectionCopy.name, u"n");
  EXPECT_EQ(sectionCopy.keys.Capacity(), 1u);
  EXPECT_EQ(sectionCopy.keys.BucketCount(), 4u);
}

// All these keys have the same 32-bit hash, 0xD31B0045 (found by a search over three-unit
// keys), so every lookup among them walks one chain and must tell them apart by their units.
const char16_t* const kCollidingKeys[] = {
    u"b\u559D\uE7EB", u"c\u57D9\u3C52", u"e\u591D\u77AC", u"g\u5DD1\uB3FE",
    u"h\u5F99\u0861", u"i\u5E9D\uEFC8", u"j\u62DD\u43B3", u"l\u6211\u7F8D",
    u"n\u66DD\uBBDF", u"o\u6A81\u1046", u"p\u6BD9\uF729", u"q\u69DD\u4B90",
};

const char16_t* const kOrdinaryKeys[] = {
    u"a", u"b", u"e", u"name", u"Name", u"x1", u"x2", u"\u4E2D", u"long key with spaces",
    u"k", u"y", u"z",
};

// Keys chosen as an attacker would: all share the low 16 bits of their hash, so they fall into
// one chain in every map of up to 65536 buckets, and every other one has the very same hash,
// which only the units tell apart. FNV-1's last unit sets the low 16 bits outright; the unit
// before it, searched for, sets the high 16.
constexpr std::uint32_t kFloodHash = 0x5EED1234u;

std::vector<std::u16string> FloodingKeys(std::size_t count) {
  constexpr std::uint32_t prime = 16777619u;
  const auto usable = [](std::uint32_t unit) { return unit >= 0x100 && unit < 0xD800; };
  std::vector<std::u16string> keys;
  for (char16_t a = u'A'; keys.size() < count; ++a) {
    for (char16_t b = u'a'; b <= u'z' && keys.size() < count; ++b) {
      std::u16string key{a, b};
      const std::uint32_t before = HashWide(std::u16string_view(key)) * prime;
      if (keys.size() % 2 == 0) {
        for (std::uint32_t x = 0; x < 0x10000; ++x) {
          const std::uint32_t product = ((before & 0xFFFF0000u) | x) * prime;
          const std::uint32_t first = x ^ (before & 0xFFFFu);
          const std::uint32_t last = (product ^ kFloodHash) & 0xFFFFu;
          if ((product >> 16) == (kFloodHash >> 16) && usable(first) && usable(last)) {
            key += {static_cast<char16_t>(first), static_cast<char16_t>(last)};
            break;
          }
        }
        if (key.size() == 2) continue;
      } else {
        const std::uint32_t last = (before ^ kFloodHash) & 0xFFFFu;
        if (!usable(last)) continue;
        key += static_cast<char16_t>(last);
      }
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

const std::vector<const char16_t*>& FloodingKeyPointers() {
  static const std::vector<std::u16string> keys = FloodingKeys(100);
  static const std::vector<const char16_t*> pointers = [] {
    std::vector<const char16_t*> p;
    for (const auto& key : keys) p.push_back(key.c_str());
    return p;
  }();
  return pointers;
}

struct KeySet {
  const char* name;
  const char16_t* const* keys;
  std::size_t count;
  bool indexed;  // whether the map is to switch to its collision index
};

void PrintTo(const KeySet& c, std::ostream* os) {
  *os << c.name;
}

// The chains that ExpectConsistent accepts are the only ones a map of that bucket count can
// have, so a map with a collision index that passes it is linked exactly as one without.
class MapOverKeySets : public testing::TestWithParam<KeySet> {
 protected:
  // The map must hold exactly the model's pairs, in its order, each found at its index.
  void ExpectMatches(const KeyMap& map,
                     const std::vector<std::pair<std::u16string, std::u16string>>& model) {
    ASSERT_EQ(map.Count(), model.size());
    ExpectConsistent(map);
    for (std::uint32_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(map.At(i).key, model[i].first);
      EXPECT_EQ(map.At(i).value, model[i].second);
      EXPECT_EQ(map.Find(model[i].first.c_str()), static_cast<std::int32_t>(i));
      EXPECT_EQ(map.Find(std::u16string_view(model[i].first)), static_cast<std::int32_t>(i));
      EXPECT_EQ(map.Find(HashedKey(model[i].first)), static_cast<std::int32_t>(i));
    }
  }
};

TEST_P(MapOverKeySets, BehavesLikeAnOrderedListOfPairs) {
  const KeySet& set = GetParam();
  std::vector<std::u16string> keys(set.keys, set.keys + set.count);
  std::vector<std::pair<std::u16string, std::u16string>> model;
  KeyMap map;

  // The last two keys stay out, to be looked for in vain.
  for (std::size_t i = 0; i + 2 < keys.size(); ++i) {
    map.FindOrInsert(std::u16string_view(keys[i])) = u"v" + keys[i];
    model.emplace_back(keys[i], u"v" + keys[i]);
  }
  ExpectMatches(map, model);
  EXPECT_EQ(map.BucketCount(), BucketCountFor(map.Count()));
  EXPECT_EQ(map.HasCollisionIndex(), set.indexed);
  for (std::size_t i = keys.size() - 2; i < keys.size(); ++i) {
    EXPECT_EQ(map.Find(keys[i].c_str()), -1);
    EXPECT_EQ(map.Find(std::u16string_view(keys[i])), -1);
  }

  map.FindOrInsert(keys[3].c_str()) = u"changed";
  model[3].second = u"changed";
  EXPECT_FALSE(map.Insert({HashedKey(keys[0]), u"ignored"}).inserted);
  ExpectMatches(map, model);

  // The first, a middle and the last entry; -1 stands for the last one at that time.
  for (const int at : {0, 4, -1}) {
    const auto position = static_cast<std::uint32_t>(at < 0 ? model.size() - 1 : std::size_t(at));
    EXPECT_EQ(map.Erase(position), position);
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
    ExpectMatches(map, model);
  }
  EXPECT_EQ(map.BucketCount(), BucketCountFor(map.Count()));

  // The keys that stayed out, and one that was erased, come in at the end.
  for (const std::u16string& key : {keys[keys.size() - 2], keys[0], keys[keys.size() - 1]}) {
    EXPECT_TRUE(map.Insert({HashedKey(key), u"late"}).inserted);
    model.emplace_back(key, u"late");
  }
  ExpectMatches(map, model);

  for (const std::uint32_t n : {1u, 3u, 64u, 8u}) {
    map.Rehash(n);
    EXPECT_EQ(map.BucketCount(), n);
    for (std::uint32_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(map.Find(std::u16string_view(model[i].first)), static_cast<std::int32_t>(i));
    }
  }

  const KeyMap copy(map);
  ExpectMatches(copy, model);
  EXPECT_EQ(copy.HasCollisionIndex(), set.indexed);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MapOverKeySets,
    testing::Values(KeySet{"ordinary", kOrdinaryKeys, std::size(kOrdinaryKeys), false},
                    KeySet{"colliding", kCollidingKeys, std::size(kCollidingKeys), false},
                    KeySet{"flooding", FloodingKeyPointers().data(), FloodingKeyPointers().size(),
                           true}),
    [](const testing::TestParamInfo<KeySet>& param) { return std::string(param.param.name); });

TEST(OrderedHashMap, CollidingKeysReallyShareTheirHash) {
  for (const char16_t* key : kCollidingKeys) EXPECT_EQ(HashWide(key), 0xD31B0045u);
  KeyMap map;
  for (const char16_t* key : kCollidingKeys) map.FindOrInsert(key);
  // One chain through every entry, from the last one down.
  const std::uint32_t b = 0xD31B0045u % map.BucketCount();
  EXPECT_EQ(map.Buckets()[b], static_cast<std::int32_t>(map.Count() - 1));
  std::uint32_t length = 0;
  for (std::int32_t i = map.Buckets()[b]; i != -1; i = map.At(static_cast<std::uint32_t>(i)).next) {
    ++length;
  }
  EXPECT_EQ(length, map.Count());
}

TEST(OrderedHashMap, LoadedDuplicatesFindTheHigherIndex) {
  KeyMap map;
  inic::detail::MapAccess::ResizeForLoad(map, 3);
  const char16_t* keys[] = {u"d", u"x", u"d"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto& entry = inic::detail::MapAccess::MutableAt(map, i);
    entry.key = keys[i];
    entry.hash = HashWide(keys[i]);
    entry.value = std::u16string(1, static_cast<char16_t>(u'0' + i));
  }
  map.Rehash(BucketCountFor(3));
  EXPECT_EQ(map.Find(u"d"), 2);
  EXPECT_EQ(map.FindOrInsert(u"d"), u"2");
}

// A compiled file is loaded by writing the entries and relinking once; its chains can be long
// from the start, and it may hold the same key twice, of which lookups find the later one.
TEST(OrderedHashMap, LoadedCollisionsAreFoundAsTheChainsWouldFindThem) {
  const std::vector<std::u16string> keys = FloodingKeys(40);
  // Entries 0..39 are the keys, 40 and 41 repeat keys 5 and 6, and 42 repeats key 5 again.
  std::vector<std::u16string> loaded = keys;
  for (const std::size_t repeated : {5u, 6u, 5u}) loaded.push_back(keys[repeated]);
  SectionMap sections;
  inic::detail::MapAccess::ResizeForLoad(sections, static_cast<std::uint32_t>(loaded.size()));
  for (std::uint32_t i = 0; i < loaded.size(); ++i) {
    auto& entry = inic::detail::MapAccess::MutableAt(sections, i);
    entry.key = loaded[i];
    entry.hash = HashWide(std::u16string_view(loaded[i]));
  }
  sections.Rehash(BucketCountFor(sections.Count()));
  ASSERT_TRUE(sections.HasCollisionIndex());
  EXPECT_EQ(sections.BucketCount(), 64u);
  const Buckets chains = BucketsOf(sections);
  const std::vector<std::int32_t> nexts = NextsOf(sections);
  // One chain through every entry, from the last one down, as without the index.
  EXPECT_EQ(chains[kFloodHash % 64], 42);
  for (std::int32_t i = 0; i < 43; ++i) EXPECT_EQ(nexts[static_cast<std::size_t>(i)], i - 1);

  const auto found = [&](std::size_t key) { return sections.Find(keys[key].c_str()); };
  EXPECT_EQ(found(5), 42);
  EXPECT_EQ(found(6), 41);
  EXPECT_EQ(found(7), 7);
  EXPECT_EQ(sections.Find(u"absent"), -1);

  // Each erase hands a repeated key to its next lower entry and moves the later ones down.
  sections.Erase(42);
  EXPECT_EQ(found(5), 40);
  sections.Erase(40);
  EXPECT_EQ(found(5), 5);
  EXPECT_EQ(found(6), 40);
  sections.Erase(0);
  EXPECT_EQ(found(0), -1);
  EXPECT_EQ(found(5), 4);
  EXPECT_EQ(found(6), 39);
  EXPECT_EQ(found(39), 38);
  EXPECT_EQ(sections.BucketCount(), 64u);
  EXPECT_EQ(sections.Buckets()[kFloodHash % 64], 39);

  // Inserts after the erases find what is there and add only what is not.
  IniSection& again = sections.FindOrInsert(keys[6]);
  EXPECT_EQ(&again, &sections.At(39).value);
  sections.FindOrInsert(keys[0]).name = u"back";
  EXPECT_EQ(found(0), 40);
  EXPECT_EQ(sections.At(40).value.name, u"back");
  EXPECT_EQ(sections.Buckets()[kFloodHash % 64], 40);
  EXPECT_EQ(sections.At(40).next, 39);
}

// Each map has its own index; the secret behind them is drawn once, whichever thread is first.
TEST(ConcurrentCollisionIndexes, SeparateMapsOnSeparateThreadsAgree) {
  const std::vector<std::u16string> keys = FloodingKeys(60);
  std::vector<int> faults(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < faults.size(); ++t) {
    threads.emplace_back([&keys, &faults, t] {
      KeyMap map;
      for (const auto& key : keys) map.FindOrInsert(std::u16string_view(key));
      if (!map.HasCollisionIndex()) ++faults[t];
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (map.Find(std::u16string_view(keys[i])) != static_cast<std::int32_t>(i)) ++faults[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(faults, std::vector<int>(4, 0));
}

}  // namespace
