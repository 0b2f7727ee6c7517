// Opening a chain of compiled files as a catalog against opening its members as views, in one
// process: rounds of each in turn (the order alternating), each timed on its own, medians
// printed. inic_catalog_open_timing_client PATTERN ROUNDS read|map LOCALE... SOURCE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <inic/platform/path_encoding.h>
#include <inic/stg/catalog.h>

namespace {

using kel::stg::compiled_view;
using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's samples keep their order. With an even count it averages the
// two middle values: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t mid = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::u16string pattern = inic::platform::DecodeSystemBytes(argv[1]);
  const int rounds = std::atoi(argv[2]);
  const auto image = std::string(argv[3]) == "map" ? compiled_view::image_mode::map
                                                   : compiled_view::image_mode::read;
  std::vector<std::u16string> locales;
  // Stops one short of the end because the last argument is the source: with argc 7, arguments 4
  // and 5 are locales and 6 is the source.
  for (int i = 4; i + 1 < argc; ++i) locales.push_back(inic::platform::DecodeSystemBytes(argv[i]));
  const std::u16string source = inic::platform::DecodeSystemBytes(argv[argc - 1]);
  std::vector<std::u16string> paths;
  const std::size_t slot = pattern.find(u"{locale}");
  for (const std::u16string& locale : locales) {
    // The 8 skips the length of "{locale}".
    paths.push_back(pattern.substr(0, slot) + locale + pattern.substr(slot + 8));
  }
  paths.push_back(pattern.substr(0, slot) + source + pattern.substr(slot + 8));

  std::vector<double> chain;
  std::vector<double> members;
  // The catalog is constructed before the clock starts and destroyed after the sample is stored,
  // so only open is timed.
  auto open_chain = [&] {
    kel::stg::catalog strings;
    const Clock::time_point start = Clock::now();
    const bool opened = strings.open(pattern, locales, source, image);
    chain.push_back(Milliseconds(start, Clock::now()));
    // A chain with fewer members than paths would have done less work than open_members, so it
    // counts as a failure.
    return opened && strings.member_count() == paths.size();
  };
  auto open_members = [&] {
    std::vector<compiled_view> views(paths.size());
    bool opened = true;
    const Clock::time_point start = Clock::now();
    // &= does not short-circuit, so every path is tried even after one fails.
    for (std::size_t i = 0; i < paths.size(); ++i) opened &= views[i].open(paths[i].c_str(), image);
    members.push_back(Milliseconds(start, Clock::now()));
    return opened;
  };
  for (int round = 0; round < rounds; ++round) {
    // Even rounds time the chain first, odd rounds the members, so neither side always gains from
    // running second. && skips the second once the first fails.
    const bool ok =
        round % 2 == 0 ? open_chain() && open_members() : open_members() && open_chain();
    if (!ok) {
      std::fprintf(stderr, "inic_catalog_open_timing_client: a file did not open\n");
      return 1;
    }
  }
  const double chain_ms = Median(chain);
  const double members_ms = Median(members);
  // A ratio above 1 means the chain was slower: 3 ms against 2 ms prints 1.500.
  std::printf("%zu members, %d rounds: chain %.3f ms, members %.3f ms, ratio %.3f\n", paths.size(),
              rounds, chain_ms, members_ms, chain_ms / members_ms);
  return 0;
}
