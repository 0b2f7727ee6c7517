// Text loading: the parser, each encoding's loading path, and the UTF-8 decoder.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include <inic/bench/bench_data.h>
#include <inic/ini/ini_file.h>
#include <inic/ini/text_encoding.h>
#include <inic/platform/codepage.h>

namespace {

// A document made for each iteration and destroyed outside the timed region, so each figure is
// the load alone.
template <class Load>
void EachOnFreshDocument(benchmark::State& state, Load load) {
  std::optional<CRaIniFile> document;
  for (auto _ : state) {
    document.emplace();
    benchmark::DoNotOptimize(load(*document));
    state.PauseTiming();
    document.reset();
    bench::SettleHeap();
    state.ResumeTiming();
  }
}

// The parser alone, on UTF-16 text already in memory.
void Parse(benchmark::State& state, std::string size) {
  const std::u16string* text = bench::Utf16Text(state, size);
  if (text == nullptr) return;
  EachOnFreshDocument(state, [&](CRaIniFile& document) {
    document.Parse(text->data(), static_cast<std::uint32_t>(text->size()));
    return document.GetSectionCount();
  });
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(text->size() * sizeof(char16_t)));
}

// Encoding recognition, decoding and parsing of a buffer in memory (UTF-16LE and UTF-8; a
// buffer without a mark is taken as UTF-16LE, so the ASCII file is measured through Open).
void LoadFromMemory(benchmark::State& state, std::string size, std::string encoding) {
  const std::string* bytes = bench::FileBytes(state, bench::IniPath(size, encoding));
  if (bytes == nullptr) return;
  EachOnFreshDocument(state, [&](CRaIniFile& document) {
    return document.LoadFromMemory(bytes->data(), static_cast<std::uint32_t>(bytes->size()));
  });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes->size()));
}

// The compiler's loading path: the file read whole, decoded and parsed.
void Open(benchmark::State& state, std::string size, std::string encoding) {
  const std::string path = bench::IniPath(size, encoding);
  const std::string* bytes = bench::FileBytes(state, path);  // also warms the page cache
  if (bytes == nullptr) return;
  const std::u16string wide = bench::Wide(path);
  EachOnFreshDocument(state, [&](CRaIniFile& document) {
    if (!document.Open(wide.c_str())) state.SkipWithError("Open failed");
    return document.GetSectionCount();
  });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes->size()));
}

// The platform's UTF-8 decoder into a buffer of the needed size.
void Utf8Decode(benchmark::State& state, std::string size) {
  const std::string* bytes = bench::FileBytes(state, bench::IniPath(size, "utf8"));
  if (bytes == nullptr) return;
  const char* data = bytes->data() + 3;
  const int count = static_cast<int>(bytes->size() - 3);
  std::vector<char16_t> out(bytes->size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(inic::platform::MultiByteToWideChar(
        inic::platform::CP_UTF8, 0, data, count, out.data(), static_cast<int>(out.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * count);
}

// The document's conversion: buffer, decode and result string.
void Utf8ToWideBench(benchmark::State& state, std::string size) {
  const std::string* bytes = bench::FileBytes(state, bench::IniPath(size, "utf8"));
  if (bytes == nullptr) return;
  const auto count = static_cast<std::uint32_t>(bytes->size() - 3);
  for (auto _ : state) benchmark::DoNotOptimize(inic::Utf8ToWide(bytes->data() + 3, count));
  state.SetBytesProcessed(state.iterations() * count);
}

const bool registered = [] {
  for (const std::string size : bench::kSizes) {
    const auto unit = size == "small" ? benchmark::kMicrosecond : benchmark::kMillisecond;
    benchmark::RegisterBenchmark(("Parse/" + size).c_str(), Parse, size)->Unit(unit);
    for (const std::string encoding : {"utf16le", "utf8"}) {
      benchmark::RegisterBenchmark(("LoadFromMemory/" + size + "/" + encoding).c_str(),
                                   LoadFromMemory, size, encoding)
          ->Unit(unit);
    }
    for (const std::string encoding : bench::kEncodings) {
      benchmark::RegisterBenchmark(("Open/" + size + "/" + encoding).c_str(), Open, size, encoding)
          ->Unit(unit);
    }
    benchmark::RegisterBenchmark(("Utf8Decode/" + size).c_str(), Utf8Decode, size)->Unit(unit);
    benchmark::RegisterBenchmark(("Utf8ToWide/" + size).c_str(), Utf8ToWideBench, size)->Unit(unit);
  }
  return true;
}();

}  // namespace
