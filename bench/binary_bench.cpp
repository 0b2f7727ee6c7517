// The compiled document format: SaveBinary of a loaded document and LoadBinary of its file, next
// to Open of the UTF-16LE text the file was compiled from (text_bench.cpp).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <inic/bench/bench_data.h>
#include <inic/ini/ini_file.h>

namespace {

// The UTF-16LE file of a size, loaded once.
const CRaIniFile* LoadedDocument(benchmark::State& state, const std::string& size) {
  static std::map<std::string, std::unique_ptr<CRaIniFile>> cache;
  auto& slot = cache[size];
  if (!slot) {
    const std::string path = bench::IniPath(size, "utf16le");
    if (bench::FileBytes(state, path) == nullptr) {
      cache.erase(size);
      return nullptr;
    }
    slot = std::make_unique<CRaIniFile>();
    if (!slot->Open(bench::Wide(path).c_str())) {
      state.SkipWithError(("cannot open " + path).c_str());
      cache.erase(size);
      return nullptr;
    }
  }
  return slot.get();
}

// The compiled file of a size, written once.
std::optional<std::string> CompiledFile(benchmark::State& state, const std::string& size) {
  static std::map<std::string, std::string> cache;
  if (auto it = cache.find(size); it != cache.end()) return it->second;
  const CRaIniFile* document = LoadedDocument(state, size);
  if (document == nullptr) return std::nullopt;
  const std::string path = bench::OutputPath("lang-" + size + ".bin");
  // SaveBinary is not const: it may drop the buckets of empty maps.
  const_cast<CRaIniFile*>(document)->SaveBinary(bench::Wide(path).c_str());
  return cache.emplace(size, path).first->second;
}

void SaveBinary(benchmark::State& state, std::string size) {
  const CRaIniFile* document = LoadedDocument(state, size);
  if (document == nullptr) return;
  const std::string path = bench::OutputPath("save-" + size + ".bin");
  const std::u16string wide = bench::Wide(path);
  for (auto _ : state) {
    benchmark::DoNotOptimize(const_cast<CRaIniFile*>(document)->SaveBinary(wide.c_str()));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// A client's load: a new document, then LoadBinary; the destruction is not timed.
void LoadBinary(benchmark::State& state, std::string size) {
  const auto path = CompiledFile(state, size);
  if (!path) return;
  const std::u16string wide = bench::Wide(*path);
  std::optional<CRaIniFile> document;
  for (auto _ : state) {
    document.emplace();
    if (!document->LoadBinary(wide.c_str())) state.SkipWithError("LoadBinary failed");
    state.PauseTiming();
    document.reset();
    bench::SettleHeap();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(*path)));
}

const bool registered = [] {
  for (const std::string size : bench::kSizes) {
    const auto unit = size == "small" ? benchmark::kMicrosecond : benchmark::kMillisecond;
    benchmark::RegisterBenchmark(("SaveBinary/" + size).c_str(), SaveBinary, size)->Unit(unit);
    benchmark::RegisterBenchmark(("LoadBinary/" + size).c_str(), LoadBinary, size)->Unit(unit);
  }
  return true;
}();

}  // namespace
