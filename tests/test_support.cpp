/*
 * Gives the tests temporary directories, whole-file reads and writes, sorted listings and
 * conversions between UTF-8 and UTF-16. ReadBytes and WriteBytes throw when the stream has failed,
 * so a test does not go on with a file it could not open. TextSamples builds on CorpusFiles, which
 * builds on Listing, so samples come in the same order on each run. The text conversions go
 * through the platform layer's system encoding functions.
 */
#include <inic/tests/test_support.h>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <inic/platform/path_encoding.h>

namespace test {

ScratchDir::ScratchDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("inic-test-" + std::to_string(getpid()) + "-" +
                             std::to_string(random() % 1000000000u));
    // create_directory returns false when the directory already exists, so another number is
    // tried, and throws on other errors. The process id keeps test programs running at once apart;
    // the random part separates the directories of one program.
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The overload with an error code is used because an exception leaving a destructor would end
  // the program.
  std::filesystem::remove_all(path_, ignored);
}

std::u16string ScratchDir::Wide(std::string_view name) const {
  return WidePath(path_ / name);
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  // In one copy rather than a character at a time, which takes long for large files.
  std::ostringstream bytes;
  // An empty file inserts nothing and sets failbit on bytes, but str() still gives the empty
  // string that is wanted.
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Listing(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so without the sort the results would vary between file
  // systems.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& source,
                                               std::initializer_list<const char*> targets) {
  std::vector<std::filesystem::path> files;
  for (const char* target : targets) {
    const std::filesystem::path corpus = source / "fuzz" / "corpus" / target;
    for (const std::string& name : Listing(corpus)) {
      if (std::filesystem::is_regular_file(corpus / name)) files.push_back(corpus / name);
    }
  }
  return files;
}

std::vector<std::string> TextSamples(const std::filesystem::path& source) {
  std::vector<std::string> files{ReadBytes(source / "examples" / "strings_en.ini")};
  for (const std::filesystem::path& file :
       CorpusFiles(source, {"text_file", "text_memory", "round_trip"})) {
    files.push_back(ReadBytes(file));
  }
  return files;
}

std::u16string WidePath(const std::filesystem::path& file) {
#ifdef _WIN32
  // Windows paths are UTF-16 already.
  return std::u16string(file.native().begin(), file.native().end());
#else
  return inic::platform::DecodeSystemBytes(file.native());
#endif
}

std::u16string U16(std::string_view utf8) {
  return inic::platform::DecodeSystemBytes(utf8);
}

std::string U8(std::u16string_view utf16) {
  auto bytes = inic::platform::EncodeSystemBytes(utf16);
  if (!bytes) throw std::invalid_argument("text holds a lone surrogate");
  return *bytes;
}

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    // The low byte goes first whatever the host's byte order: U+4E2D becomes 2D 4E.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

}  // namespace test
