// Compiled files whose keys or section names collide under FNV-1, next to their twins of the
// same shape (generate_colliding_file.py): a client's LoadBinary, and a lookup of every key.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <inic/bench/bench_data.h>
#include <inic/ini/ini_file.h>

namespace {

// A file's compiled form and the section and key of each of its keys, as a client asks for them.
struct Compiled {
  std::u16string path;
  std::vector<std::pair<std::u16string, std::u16string>> lookups;
};

// DataDir()/<name>.utf16le.ini compiled once.
const Compiled* CompiledOf(benchmark::State& state, const std::string& name) {
  static std::map<std::string, std::unique_ptr<Compiled>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second.get();
  const std::string text = bench::DataDir() + "/" + name + ".utf16le.ini";
  if (bench::FileBytes(state, text) == nullptr) return nullptr;
  auto compiled = std::make_unique<Compiled>();
  compiled->path = bench::Wide(bench::OutputPath(name + ".bin"));
  {
    CRaIniFile document;
    if (!document.Open(bench::Wide(text).c_str()) || !document.SaveBinary(compiled->path.c_str())) {
      state.SkipWithError(("cannot compile " + text).c_str());
      return nullptr;
    }
    for (const auto& section : document.Sections()) {
      for (const auto& key : section.value.keys)
        compiled->lookups.emplace_back(section.key, key.key);
    }
  }
  return cache.emplace(name, std::move(compiled)).first->second.get();
}

// A client's load: a new document, then LoadBinary; the destruction is not timed.
void FloodLoadBinary(benchmark::State& state, std::string name) {
  const Compiled* compiled = CompiledOf(state, name);
  if (compiled == nullptr) return;
  for (auto _ : state) {
    auto document = std::make_unique<CRaIniFile>();
    if (!document->LoadBinary(compiled->path.c_str())) state.SkipWithError("LoadBinary failed");
    state.PauseTiming();
    document.reset();
    bench::SettleHeap();
    state.ResumeTiming();
  }
}

// GetString of every key of the loaded file, by section name and key.
void FloodGetString(benchmark::State& state, std::string name) {
  const Compiled* compiled = CompiledOf(state, name);
  if (compiled == nullptr) return;
  CRaIniFile document;
  if (!document.LoadBinary(compiled->path.c_str())) {
    state.SkipWithError("LoadBinary failed");
    return;
  }
  for (auto _ : state) {
    std::size_t length = 0;
    for (const auto& [section, key] : compiled->lookups) {
      length += document.GetString(section.c_str(), key.c_str(), u"").size();
    }
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(compiled->lookups.size()));
}

const bool registered = [] {
  for (const char* bits : {"16", "32"}) {
    for (const char* shape : {"keys", "sections"}) {
      for (const char* kind : {"collide", "twin"}) {
        const std::string name = std::string(kind) + bits + "-" + shape;
        benchmark::RegisterBenchmark(("FloodLoadBinary/" + name).c_str(), FloodLoadBinary, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FloodGetString/" + name).c_str(), FloodGetString, name)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

}  // namespace
