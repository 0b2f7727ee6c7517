// Helpers shared by the tests: scratch directories, file bytes and text conversions.
#pragma once

#include <clocale>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object is destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of name inside the directory.
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // The same as UTF-16, for the system's calls.
  std::u16string Wide(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& file);

// The names in a directory, sorted.
std::vector<std::string> Listing(const std::filesystem::path& directory);

// The files of the named fuzz corpora (SOURCE/fuzz/corpus/TARGET), target by target, each sorted.
std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& source,
                                               std::initializer_list<const char*> targets);

// The bytes of the bundled example (SOURCE/examples/strings_en.ini) and of every file of the text
// fuzz corpora: INI text of every shape the fuzzers have found worth keeping.
std::vector<std::string> TextSamples(const std::filesystem::path& source);

// A path as the system's UTF-16 (the bytes of the name, decoded as the platform layer does).
std::u16string WidePath(const std::filesystem::path& file);

// UTF-8 to UTF-16 and back, for writing readable expectations.
std::u16string U16(std::string_view utf8);
std::string U8(std::u16string_view utf16);

// The bytes of UTF-16LE text, without a byte order mark.
std::string Utf16LeBytes(std::u16string_view text);

// Switches the C locale for one test and puts the previous one back on destruction.
class LocaleScope {
 public:
  LocaleScope() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current == nullptr ? "C" : current;
  }
  ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

  bool Use(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }

 private:
  std::string saved_;
};

}  // namespace test

// Runs the rest of the test under the locale name, or skips it where that locale is not installed.
#define USE_LOCALE_OR_SKIP(name)   \
  test::LocaleScope locale_scope_; \
  if (!locale_scope_.Use(name)) GTEST_SKIP() << "locale " << (name) << " is not installed"
