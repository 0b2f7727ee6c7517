// The compiled view next to LoadBinary on the same compiled files: opening (read and mapped) and
// 10,000 random lookups against the same lookups on a loaded document; a million lookups by
// UTF-8 names, found and missing, in a view and in a three-member catalog.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <inic/bench/bench_data.h>
#include <inic/ini/ini_file.h>
#include <inic/ini/ordered_hash_map.h>
#include <inic/stg/catalog.h>
#include <inic/stg/compiled_view.h>

namespace {

using kel::stg::compiled_view;

// The compiled file of a size, written once from its UTF-16LE text.
std::optional<std::u16string> Compiled(benchmark::State& state, const std::string& size) {
  static std::map<std::string, std::u16string> cache;
  // Only a path whose text was found and opened enters the cache, so a call after a failure tries
  // again.
  if (auto it = cache.find(size); it != cache.end()) return it->second;
  const std::string text = bench::IniPath(size, "utf16le");
  if (bench::FileBytes(state, text) == nullptr) return std::nullopt;
  CRaIniFile document;
  if (!document.Open(bench::Wide(text).c_str())) {
    state.SkipWithError(("cannot open " + text).c_str());
    return std::nullopt;
  }
  const std::u16string path = bench::Wide(bench::OutputPath("view-" + size + ".bin"));
  document.SaveBinary(path.c_str());
  return cache.emplace(size, path).first->second;
}

void ViewOpen(benchmark::State& state, std::string size, compiled_view::image_mode image) {
  const auto path = Compiled(state, size);
  if (!path) return;
  for (auto _ : state) {
    compiled_view view;
    if (!view.open(path->c_str(), image)) state.SkipWithError("Open failed");
    benchmark::DoNotOptimize(view.section_count());
    state.PauseTiming();
    view.close();
    bench::SettleHeap();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(*path)));
}

// 10,000 (section, key) pairs of the file, picked at random with a fixed seed, NUL-terminated.
struct Queries {
  std::vector<std::u16string> sections;
  std::vector<std::u16string> keys;
};

const Queries& QueriesOf(const compiled_view& view) {
  static const Queries queries = [&] {
    Queries q;
    std::mt19937 random(7);
    for (int i = 0; i < 10000; ++i) {
      const auto s = static_cast<std::uint32_t>(random() % view.section_count());
      if (view.key_count(s) == 0) continue;
      const auto k = static_cast<std::uint32_t>(random() % view.key_count(s));
      q.sections.emplace_back(*view.section_key(s));
      q.keys.emplace_back(view.key_at(s, k)->key);
    }
    return q;
  }();
  return queries;
}

void ViewLookups(benchmark::State& state, std::string size) {
  const auto path = Compiled(state, size);
  if (!path) return;
  compiled_view view;
  view.open(path->c_str());
  const Queries& q = QueriesOf(view);
  for (auto _ : state) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < q.keys.size(); ++i) {
      units += view.get_string(q.sections[i].c_str(), q.keys[i].c_str()).size();
    }
    benchmark::DoNotOptimize(units);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(q.keys.size()));
}

// The same lookups through the document's queries: GetString, which copies each value, and
// the map's Find alone, which does not.
void DocumentLookups(benchmark::State& state, std::string size, bool copy) {
  const auto path = Compiled(state, size);
  if (!path) return;
  compiled_view view;
  view.open(path->c_str());
  const Queries& q = QueriesOf(view);
  CRaIniFile document;
  document.LoadBinary(path->c_str());
  for (auto _ : state) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < q.keys.size(); ++i) {
      if (copy) {
        units += document.GetString(q.sections[i].c_str(), q.keys[i].c_str()).size();
      } else if (const IniSection* section = document.FindSection(q.sections[i].c_str())) {
        const std::int32_t found = section->keys.Find(q.keys[i].c_str());
        if (found != -1) units += section->keys.At(static_cast<std::uint32_t>(found)).value.size();
      }
    }
    benchmark::DoNotOptimize(units);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(q.keys.size()));
}

// Forged language files: one section of 200,000 keys whose FNV-1 hashes all share their low 16
// bits (true hashes), or whose stored hashes are all one value (forged ones, which no lookup
// by name can reach, and a few true keys among them).
std::vector<std::uint8_t> HostileFile(bool equal_hashes) {
  std::vector<std::uint8_t> bytes;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The prefix counts 16-bit units, not bytes, so the text s becomes 01 00 00 00 73 00.
  auto str = [&](std::u16string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    for (const char16_t unit : text) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
  };
  constexpr std::uint32_t kKeys = 200000;
  // The section comes first: a count of one, its hash, its name twice and its key count. Each key
  // then follows as hash, key and value.
  u32(1);
  u32(HashWide(u"s"));
  str(u"s");
  str(u"s");
  u32(kKeys);
  std::uint32_t made = 0;
  // Each first unit is paired with up to 1024 second units, so the keys are distinct; 200,000 keys
  // take 195 full rounds and 320 keys of a 196th.
  for (char16_t a = u'A'; made < kKeys; ++a) {
    for (char16_t b = u'A'; b < u'A' + 1024 && made < kKeys; ++b, ++made) {
      // This is FNV-1 after two units and the multiplication for the third, which is then xored
      // in. The third unit cancels the low half: if state ends in 0xABCD, the unit is 0xABCD ^
      // 0x1234 = 0xB9F9, and xoring it in leaves 0x1234 as the hash's low 16 bits, whatever a and
      // b are.
      const std::uint32_t state = ((((0x811C9DC5u * 16777619u) ^ a) * 16777619u) ^ b) * 16777619u;
      const std::u16string key{a, b, static_cast<char16_t>((state & 0xFFFF) ^ 0x1234)};
      // With equal_hashes, keys 0, 100, 200 and so on keep their true hash, 2,000 in all; the
      // others store one constant.
      u32(equal_hashes && made % 100 != 0 ? 0x12345678u : HashWide(key));
      str(key);
      str(u"value");
    }
  }
  return bytes;
}

// Open and 10,000 lookups of keys of the file.
void ViewHostile(benchmark::State& state, bool equal_hashes) {
  static const std::vector<std::uint8_t> files[2] = {HostileFile(false), HostileFile(true)};
  const std::vector<std::uint8_t>& file = files[equal_hashes ? 1 : 0];
  for (auto _ : state) {
    compiled_view view;
    view.open_memory(file.data(), file.size());
    std::size_t found = 0;
    for (std::uint32_t i = 0; i < 10000; ++i) {
      if (view.find(0, view.key_at(0, i * 19)->key)) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
}

// A million (section, key) pairs as UTF-8, drawn at random with a fixed seed from the keys of
// the file; a missing key is one of them with its last byte changed, kept only when no section
// of that name holds it. Kept in one buffer so that reading the names costs the same in every
// build.
struct Utf8Queries {
  std::string bytes;
  std::vector<std::pair<std::size_t, std::size_t>> at;  // section's offset, key's offset
  std::vector<std::pair<std::uint32_t, std::uint32_t>> length;
};

const Utf8Queries& Utf8QueriesOf(const compiled_view& view, const std::string& size, bool missing) {
  static std::map<std::pair<std::string, bool>, Utf8Queries> made;
  if (auto it = made.find({size, missing}); it != made.end()) return it->second;
  Utf8Queries q;
  std::mt19937 random(missing ? 11 : 7);
  constexpr std::size_t kCount = 1000000;
  while (q.at.size() < kCount) {
    const auto s = static_cast<std::uint32_t>(random() % view.section_count());
    if (view.key_count(s) == 0) continue;
    const auto k = static_cast<std::uint32_t>(random() % view.key_count(s));
    const std::string section = compiled_view::to_utf8(*view.section_key(s));
    std::string key = compiled_view::to_utf8(view.key_at(s, k)->key);
    if (missing) {
      key.back() = static_cast<char>('!' + random() % 90);
      if (view.get_string(section, key, u"-").data() != std::u16string_view(u"-").data()) continue;
    }
    q.at.emplace_back(q.bytes.size(), q.bytes.size() + section.size());
    q.length.emplace_back(static_cast<std::uint32_t>(section.size()),
                          static_cast<std::uint32_t>(key.size()));
    q.bytes += section;
    q.bytes += key;
  }
  return made.emplace(std::pair(size, missing), std::move(q)).first->second;
}

// Runs the queries through lookup(section, key) and reports the time for all of them: the
// milliseconds of an iteration are the nanoseconds of one lookup. A first pass, untimed, links
// every section's keys as a long-running program would have.
template <class Lookup>
void RunUtf8Queries(benchmark::State& state, const Utf8Queries& q, Lookup lookup) {
  const char* bytes = q.bytes.data();
  const auto pass = [&] {
    std::size_t units = 0;
    for (std::size_t i = 0; i < q.at.size(); ++i) {
      units += lookup(std::string_view(bytes + q.at[i].first, q.length[i].first),
                      std::string_view(bytes + q.at[i].second, q.length[i].second))
                   .size();
    }
    benchmark::DoNotOptimize(units);
  };
  pass();
  for (auto _ : state) pass();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(q.at.size()));
}

void ViewUtf8Lookups(benchmark::State& state, std::string size, bool missing) {
  const auto path = Compiled(state, size);
  if (!path) return;
  compiled_view view;
  view.open(path->c_str());
  const Utf8Queries& q = Utf8QueriesOf(view, size, missing);
  RunUtf8Queries(state, q, [&](std::string_view section, std::string_view key) {
    return view.get_string(section, key);
  });
}

// The same queries in a catalog de_AT -> de -> en of three copies of the file: the first member
// answers every key it has, and a missing key is asked of all three.
void CatalogUtf8Lookups(benchmark::State& state, std::string size, bool missing) {
  const auto path = Compiled(state, size);
  if (!path) return;
  const std::u16string_view compiled(*path);
  const std::u16string dir(compiled.substr(0, compiled.rfind(u'/') + 1));
  static const std::vector<std::u16string> locales = {u"de_AT", u"de", u"en"};
  for (const std::u16string& locale : locales) {
    std::filesystem::copy_file(
        std::filesystem::path(compiled),
        std::filesystem::path(dir + u"catalog-" + bench::Wide(size) + u"-" + locale + u".bin"),
        std::filesystem::copy_options::overwrite_existing);
  }
  kel::stg::catalog strings;
  if (!strings.open(dir + u"catalog-" + bench::Wide(size) + u"-{locale}.bin", locales, u"en")) {
    state.SkipWithError("catalog open failed");
    return;
  }
  const Utf8Queries& q = Utf8QueriesOf(strings.view(0), size, missing);
  RunUtf8Queries(state, q, [&](std::string_view section, std::string_view key) {
    return strings.get_string(section, key);
  });
}

const bool registered = [] {
  benchmark::RegisterBenchmark("ViewHostile/low-bits-shared", ViewHostile, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ViewHostile/equal-stored-hashes", ViewHostile, true)
      ->Unit(benchmark::kMillisecond);
  for (const std::string size : {"medium", "large"}) {
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark(("ViewOpen/" + size + "/read").c_str(), ViewOpen, size,
                                 compiled_view::image_mode::read)
        ->Unit(unit);
    benchmark::RegisterBenchmark(("ViewOpen/" + size + "/map").c_str(), ViewOpen, size,
                                 compiled_view::image_mode::map)
        ->Unit(unit);
  }
  benchmark::RegisterBenchmark("ViewLookups/large", ViewLookups, "large")
      ->Unit(benchmark::kMicrosecond);
  for (const std::string size : {"medium", "large"}) {
    for (const bool missing : {false, true}) {
      const std::string name = size + (missing ? "/miss" : "/hit");
      benchmark::RegisterBenchmark(("ViewUtf8Lookups/" + name).c_str(), ViewUtf8Lookups, size,
                                   missing)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("CatalogUtf8Lookups/" + name).c_str(), CatalogUtf8Lookups, size,
                                   missing)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("DocumentLookups/large/GetString", DocumentLookups, "large", true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("DocumentLookups/large/Find", DocumentLookups, "large", false)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
