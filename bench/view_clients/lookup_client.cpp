// Lookups by UTF-8 names, in a view of one compiled file and in a catalog of three copies of it
// (de_AT -> de -> en, so the first member answers every hit and a miss asks all three): 1M names
// drawn at random from KEYS (lines "section<TAB>key"), each looked up once to warm the caches and
// the lazily built maps, then timed; and the same names with their last byte changed, which no
// file holds. Prints "view_hit view_miss catalog_hit catalog_miss" in ns per lookup.
// inic_lookup_client FILE.bin KEYS CATALOG_DIR [COUNT]
//
// Built against other revisions' trees too (bench/cores_run.sh); INIC_BENCH_CAMEL_VIEW selects
// the view's names before the library's rename, INIC_BENCH_GLOBAL_PLATFORM the platform layer's
// namespace before it moved into inic::.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <inic/platform/path_encoding.h>
#include <inic/stg/catalog.h>
#include <inic/stg/compiled_view.h>

#ifdef INIC_BENCH_GLOBAL_PLATFORM
namespace inic {
namespace platform = ::platform;
}
#endif

namespace {

#ifdef INIC_BENCH_CAMEL_VIEW
using view_type = kel::stg::CompiledView;
constexpr auto kMapped = view_type::Image::Map;
bool OpenView(view_type& view, const std::u16string& path) {
  return view.Open(path.c_str(), kMapped);
}
std::u16string_view Lookup(const view_type& view, std::string_view s, std::string_view k) {
  return view.GetString(s, k);
}
#else
using view_type = kel::stg::compiled_view;
constexpr auto kMapped = view_type::image_mode::map;
bool OpenView(view_type& view, const std::u16string& path) {
  return view.open(path.c_str(), kMapped);
}
std::u16string_view Lookup(const view_type& view, std::string_view s, std::string_view k) {
  return view.get_string(s, k);
}
#endif

std::u16string_view Lookup(const kel::stg::catalog& strings, std::string_view s,
                           std::string_view k) {
  return strings.get_string(s, k);
}

struct Name {
  std::string section;
  std::string key;
};

// Nanoseconds per lookup of the second pass over names; the sum of the values' lengths goes
// into sink so that no pass is optimised away.
template <typename Table>
double Time(const Table& table, const std::vector<Name>& names, std::size_t& sink) {
  for (const Name& n : names) sink += Lookup(table, n.section, n.key).size();
  const auto start = std::chrono::steady_clock::now();
  for (const Name& n : names) sink += Lookup(table, n.section, n.key).size();
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / static_cast<double>(names.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::size_t count = argc > 4 ? std::stoul(argv[4]) : 1'000'000;
  std::vector<Name> all;
  std::ifstream keys(argv[2]);
  for (std::string line; std::getline(keys, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) all.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  if (all.empty()) return 1;
  std::mt19937_64 random(7);
  std::vector<Name> hits;
  std::vector<Name> misses;
  hits.reserve(count);
  misses.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    hits.push_back(all[random() % all.size()]);
    misses.push_back(hits.back());
    // A key name never ends in a control character.
    misses.back().key.back() = '\x01';
  }

  view_type view;
  if (!OpenView(view, inic::platform::DecodeSystemBytes(argv[1]))) return 1;
  kel::stg::catalog strings;
  const std::vector<std::u16string> locales{u"de_AT", u"de"};
  if (!strings.open(inic::platform::DecodeSystemBytes(argv[3]) + u"/strings_{locale}.bin", locales,
                    u"en", kMapped) ||
      strings.member_count() != 3) {
    return 1;
  }
  std::size_t sink = 0;
  const double view_hit = Time(view, hits, sink);
  const double view_miss = Time(view, misses, sink);
  const double catalog_hit = Time(strings, hits, sink);
  const double catalog_miss = Time(strings, misses, sink);
  std::printf("%.1f %.1f %.1f %.1f %zu\n", view_hit, view_miss, catalog_hit, catalog_miss, sink);
  return 0;
}
