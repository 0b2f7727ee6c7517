// The ordered hash map on the keys of the generated language files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <inic/bench/bench_data.h>
#include <inic/ini/ini_section.h>

namespace {

// The keys of the medium file: about 48000, each some 25 units long.
const bench::Names* MediumNames(benchmark::State& state) {
  return bench::NamesOf(state, "medium");
}

// The first n keys, n from the benchmark's argument.
std::vector<std::u16string> FirstKeys(const bench::Names& names, std::int64_t n) {
  const auto count = std::min(names.keys.size(), static_cast<std::size_t>(n));
  return {names.keys.begin(), names.keys.begin() + static_cast<std::ptrdiff_t>(count)};
}

KeyMap MapOf(const std::vector<std::u16string>& keys) {
  KeyMap map;
  for (const auto& key : keys) map.FindOrInsert(key) = u"value";
  return map;
}

void SetCounters(benchmark::State& state, std::size_t per_iteration, std::size_t bytes) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(per_iteration));
  if (bytes != 0) state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void HashWide(benchmark::State& state) {
  const bench::Names* names = MediumNames(state);
  if (names == nullptr) return;
  std::size_t bytes = 0;
  for (const auto& key : names->keys) bytes += key.size() * sizeof(char16_t);
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (const auto& key : names->keys) sum += ::HashWide(std::u16string_view(key));
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state, names->keys.size(), bytes);
}
BENCHMARK(HashWide);

// The NUL-terminated form, as FindSection and the query interface use it.
void HashWideNulTerminated(benchmark::State& state) {
  const bench::Names* names = MediumNames(state);
  if (names == nullptr) return;
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (const auto& key : names->keys) sum += ::HashWide(key.c_str());
    benchmark::DoNotOptimize(sum);
  }
  SetCounters(state, names->keys.size(), 0);
}
BENCHMARK(HashWideNulTerminated);

// Map sizes: a typical section, a large one, and every key of the file in one map.
void MapSizes(benchmark::internal::Benchmark* b) {
  b->Arg(50)->Arg(1000)->Arg(50000);
}

// Looks the first state.range(0) keys up in a map of them, by lookup; absent ones have the same
// lengths and prefixes as the keys present, so that a hash collision costs a full compare.
template <typename Lookup>
void Lookups(benchmark::State& state, bool present, Lookup lookup) {
  const bench::Names* names = MediumNames(state);
  if (names == nullptr) return;
  const auto keys = FirstKeys(*names, state.range(0));
  const KeyMap map = MapOf(keys);
  std::vector<std::u16string> queries = keys;
  if (!present) {
    for (auto& key : queries) key.back() = u'#';
  }
  for (auto _ : state) {
    std::int64_t found = 0;
    for (const auto& key : queries) found += lookup(map, key);
    benchmark::DoNotOptimize(found);
  }
  SetCounters(state, queries.size(), 0);
}

void FindHit(benchmark::State& state) {
  Lookups(state, true, [](const KeyMap& map, const std::u16string& key) {
    return map.Find(std::u16string_view(key));
  });
}
BENCHMARK(FindHit)->Apply(MapSizes);

void FindMiss(benchmark::State& state) {
  Lookups(state, false, [](const KeyMap& map, const std::u16string& key) {
    return map.Find(std::u16string_view(key));
  });
}
BENCHMARK(FindMiss)->Apply(MapSizes);

// The NUL-terminated form, which measures the key before it walks the chain.
void FindHitNulTerminated(benchmark::State& state) {
  Lookups(state, true,
          [](const KeyMap& map, const std::u16string& key) { return map.Find(key.c_str()); });
}
BENCHMARK(FindHitNulTerminated)->Apply(MapSizes);

// Filling an empty map, growth and rehashes included, as Parse fills a section.
void FindOrInsertNew(benchmark::State& state) {
  const bench::Names* names = MediumNames(state);
  if (names == nullptr) return;
  const auto keys = FirstKeys(*names, state.range(0));
  for (auto _ : state) {
    KeyMap map;
    for (const auto& key : keys) map.FindOrInsert(std::u16string_view(key)) = u"value";
    benchmark::DoNotOptimize(map.Count());
    state.PauseTiming();
    { KeyMap dropped = std::move(map); }
    bench::SettleHeap();
    state.ResumeTiming();
  }
  SetCounters(state, keys.size(), 0);
}
BENCHMARK(FindOrInsertNew)->Apply(MapSizes);

// Every key already present: a repeated key line.
void FindOrInsertExisting(benchmark::State& state) {
  const bench::Names* names = MediumNames(state);
  if (names == nullptr) return;
  const auto keys = FirstKeys(*names, state.range(0));
  KeyMap map = MapOf(keys);
  for (auto _ : state) {
    for (const auto& key : keys)
      benchmark::DoNotOptimize(&map.FindOrInsert(std::u16string_view(key)));
  }
  SetCounters(state, keys.size(), 0);
}
BENCHMARK(FindOrInsertExisting)->Apply(MapSizes);

// New sections: each carries its own key map.
void FindOrInsertSections(benchmark::State& state) {
  const bench::Names* names = MediumNames(state);
  if (names == nullptr) return;
  for (auto _ : state) {
    SectionMap sections;
    sections.Reserve(100);
    for (const auto& name : names->sections) {
      sections.FindOrInsert(std::u16string_view(name)).name = name;
    }
    benchmark::DoNotOptimize(sections.Count());
    state.PauseTiming();
    { SectionMap dropped = std::move(sections); }
    bench::SettleHeap();
    state.ResumeTiming();
  }
  SetCounters(state, names->sections.size(), 0);
}
BENCHMARK(FindOrInsertSections);

}  // namespace
