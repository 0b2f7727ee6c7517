/*
 * Locates the benchmarks' input files and keeps their contents in static caches in three layers:
 * NamesOf scans the text from Utf16Text, which decodes the bytes from FileBytes. A failed read
 * marks the state skipped in FileBytes and passes up as null without being cached, so callers need
 * only return. Returned pointers stay valid while other entries are added, because std::map does
 * not move its nodes.
 */
#include <inic/bench/bench_data.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <inic/platform/path_encoding.h>

namespace bench {

void SettleHeap() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

std::string DataDir() {
  const char* dir = std::getenv("INIC_BENCH_DATA");
  // A variable that is set but empty counts as unset; otherwise IniPath would give a path at the
  // file system root.
  return dir != nullptr && *dir != '\0' ? dir : INIC_BENCH_DATA_DIR;
}

std::string IniPath(std::string_view size, std::string_view encoding) {
  return DataDir() + "/lang-" + std::string(size) + "." + std::string(encoding) + ".ini";
}

std::string OutputPath(std::string_view name) {
  const std::filesystem::path dir = std::filesystem::path(DataDir()) / "out";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::u16string Wide(const std::string& path) {
  return inic::platform::DecodeSystemBytes(path);
}

const std::string* FileBytes(benchmark::State& state, const std::string& path) {
  static std::map<std::string, std::unique_ptr<std::string>> cache;
  auto& slot = cache[path];
  if (!slot) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      // The lookup above inserted an empty entry; once it is erased, slot dangles and must not be
      // used.
      cache.erase(path);
      state.SkipWithError(("missing " + path + "; run bench/generate_language_file.py").c_str());
      return nullptr;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    slot = std::make_unique<std::string>(std::move(bytes).str());
  }
  return slot.get();
}

const std::u16string* Utf16Text(benchmark::State& state, std::string_view size) {
  static std::map<std::string, std::u16string, std::less<>> cache;
  if (auto it = cache.find(size); it != cache.end()) return &it->second;
  const std::string* bytes = FileBytes(state, IniPath(size, "utf16le"));
  if (bytes == nullptr) return nullptr;
  // Two bytes of mark, then two per unit: 8 bytes give 3 units.
  std::u16string text((bytes->size() - 2) / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lo = static_cast<unsigned char>((*bytes)[2 + 2 * i]);
    const auto hi = static_cast<unsigned char>((*bytes)[3 + 2 * i]);
    // Low byte first, whatever the host's order: FC 00 becomes 0x00FC. The unsigned casts above
    // prevent sign extension.
    text[i] = static_cast<char16_t>(lo | (hi << 8));
  }
  return &cache.emplace(std::string(size), std::move(text)).first->second;
}

namespace {

std::u16string Trimmed(std::u16string_view s) {
  const auto first = s.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(s.substr(first, s.find_last_not_of(u' ') - first + 1));
}

}  // namespace

const Names* NamesOf(benchmark::State& state, std::string_view size) {
  static std::map<std::string, Names, std::less<>> cache;
  if (auto it = cache.find(size); it != cache.end()) return &it->second;
  const std::u16string* text = Utf16Text(state, size);
  if (text == nullptr) return nullptr;
  Names names;
  std::u16string_view rest(*text);
  while (!rest.empty()) {
    const auto end = rest.find_first_of(u"\r\n");
    const std::u16string_view line = rest.substr(0, end);
    // Only one terminator is consumed, so CR LF leaves an empty line, which is skipped below.
    rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    if (line.front() == u'[') {
      // For "[Files]" the bracket is at 6, so 5 units are kept.
      names.sections.emplace_back(line.substr(1, line.find(u']') - 1));
    } else if (const auto eq = line.find(u'='); eq != std::u16string_view::npos) {
      names.keys.push_back(Trimmed(line.substr(0, eq)));
    }
  }
  return &cache.emplace(std::string(size), std::move(names)).first->second;
}

}  // namespace bench
