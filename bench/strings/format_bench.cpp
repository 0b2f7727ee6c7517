// The catalog's messages with arguments against what a program would do without them: snprintf
// of the same format and arguments after one raw lookup of the string. The chain is de_AT → de
// → en, written here; de_AT has neither message, so every lookup falls through one member, as
// a regional variant's lookups mostly do.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <inic/bench/bench_data.h>
#include <inic/ini/ini_file.h>
#include <inic/stg/catalog.h>

namespace {

using kel::stg::catalog;

// The German value, as snprintf is given it.
constexpr const char* kFormat = "Ordner „%s“ enthält %d Dateien";

constexpr const char* kMembers[][2] = {
    {"de_AT", "[Dialog]\r\nTitle = Grüß Gott\r\n"},
    {"de",
     "[Files]\r\n"
     "Count = Ordner „%s“ enthält %d Dateien\r\n"
     "Files[one] = Ordner „%s“ enthält %d Datei\r\n"
     "Files[other] = Ordner „%s“ enthält %d Dateien\r\n"},
    {"en",
     "[Files]\r\n"
     "Count = Folder \"%s\" holds %d files\r\n"
     "Files[one] = Folder \"%s\" holds %d file\r\n"
     "Files[other] = Folder \"%s\" holds %d files\r\n"},
};

// Counts that pick either form, so that no branch learns one answer.
constexpr std::array<int, 8> kCounts = {1, 2, 5, 1, 21, 100, 1, 1000};

const catalog* Strings(benchmark::State& state) {
  static const catalog* strings = [&]() -> const catalog* {
    for (const auto& [locale, text] : kMembers) {
      const std::string ini = bench::OutputPath(std::string("strings-") + locale + ".ini");
      std::ofstream(ini, std::ios::binary) << "\xEF\xBB\xBF" << text;
      CRaIniFile document;
      if (!document.Open(bench::Wide(ini).c_str())) return nullptr;
      const std::string bin = bench::OutputPath(std::string("strings-") + locale + ".bin");
      if (!document.SaveBinary(bench::Wide(bin).c_str())) return nullptr;
    }
    static catalog opened;
    const std::vector<std::u16string> locales = {u"de_AT", u"de"};
    if (!opened.open(bench::Wide(bench::OutputPath("strings-{locale}.bin")), locales, u"en",
                     kel::stg::compiled_view::image_mode::map)) {
      return nullptr;
    }
    return &opened;
  }();
  if (strings == nullptr) state.SkipWithError("cannot write or open the catalog");
  return strings;
}

void Snprintf(benchmark::State& state) {
  char out[128];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::snprintf(out, sizeof out, kFormat, "Downloads", kCounts[i++ % kCounts.size()]));
    benchmark::ClobberMemory();
  }
}

void RawLookup(benchmark::State& state) {
  const catalog* strings = Strings(state);
  if (strings == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(strings->get_string("Files", "Count"));
}

// The denominator of the format target: what a program pays for the same text today.
void SnprintfAndRawLookup(benchmark::State& state) {
  const catalog* strings = Strings(state);
  if (strings == nullptr) return;
  char out[128];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(strings->get_string("Files", "Count"));
    benchmark::DoNotOptimize(
        std::snprintf(out, sizeof out, kFormat, "Downloads", kCounts[i++ % kCounts.size()]));
    benchmark::ClobberMemory();
  }
}

void FormatTo(benchmark::State& state) {
  const catalog* strings = Strings(state);
  if (strings == nullptr) return;
  char out[128];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(strings->format_to(out, sizeof out, "Files", "Count", "Downloads",
                                                kCounts[i++ % kCounts.size()]));
    benchmark::ClobberMemory();
  }
}

void PluralTo(benchmark::State& state) {
  const catalog* strings = Strings(state);
  if (strings == nullptr) return;
  char out[128];
  std::size_t i = 0;
  for (auto _ : state) {
    const int n = kCounts[i++ % kCounts.size()];
    benchmark::DoNotOptimize(
        strings->plural_to(out, sizeof out, "Files", "Files", n, "Downloads", n));
    benchmark::ClobberMemory();
  }
}

// The std::string forms, for a program that keeps the text.
void Format(benchmark::State& state) {
  const catalog* strings = Strings(state);
  if (strings == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        strings->format("Files", "Count", "Downloads", kCounts[i++ % kCounts.size()]));
  }
}

void Plural(benchmark::State& state) {
  const catalog* strings = Strings(state);
  if (strings == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    const int n = kCounts[i++ % kCounts.size()];
    benchmark::DoNotOptimize(strings->plural("Files", "Files", n, "Downloads", n));
  }
}

BENCHMARK(Snprintf);
BENCHMARK(RawLookup);
BENCHMARK(SnprintfAndRawLookup);
BENCHMARK(FormatTo);
BENCHMARK(PluralTo);
BENCHMARK(Format);
BENCHMARK(Plural);

}  // namespace
