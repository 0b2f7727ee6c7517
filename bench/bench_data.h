// The generated language files the benchmarks run on, read once and shared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The sizes and encodings that generate_language_file.py writes.
inline constexpr const char* kSizes[] = {"small", "medium", "large"};
inline constexpr const char* kEncodings[] = {"utf16le", "utf8", "ascii"};

// bench/data, or the directory that the environment variable INIC_BENCH_DATA names.
std::string DataDir();
// DataDir()/lang-<size>.<encoding>.ini
std::string IniPath(std::string_view size, std::string_view encoding);
// A scratch path in DataDir()/out for files the benchmarks write.
std::string OutputPath(std::string_view name);

// Finishes the heap's work on what was just freed, outside the timed region: glibc merges freed
// small blocks only at a later large allocation, which would charge one iteration's destruction
// to the next iteration's timing. Free memory goes back to the system, as a new process's
// would be fresh.
void SettleHeap();

// The path as the document's operations take it.
std::u16string Wide(const std::string& path);

// The bytes of a file, read once; null (after marking the benchmark skipped) when it is missing.
const std::string* FileBytes(benchmark::State& state, const std::string& path);

// The UTF-16 units of a UTF-16LE file behind its byte order mark.
const std::u16string* Utf16Text(benchmark::State& state, std::string_view size);

// Section names and keys of a UTF-16LE file in file order, found by a plain line scan (keys
// trimmed of spaces as the document stores them).
struct Names {
  std::vector<std::u16string> sections;
  std::vector<std::u16string> keys;
};
const Names* NamesOf(benchmark::State& state, std::string_view size);

}  // namespace bench
