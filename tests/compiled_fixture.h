// Compiled document files for the tests: written field by field, or whole from sections, and the
// format's own example byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <inic/ini/ordered_hash_map.h>
#include <inic/tests/test_support.h>

namespace test {

// A compiled file written field by field, hashes given or computed.
class CompiledBytes {
 public:
  CompiledBytes& U32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<char>(v >> shift));
    return *this;
  }
  CompiledBytes& Str(std::u16string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    bytes_ += Utf16LeBytes(s);
    return *this;
  }
  CompiledBytes& Section(std::u16string_view key, std::uint32_t keys) {
    return Section(HashWide(key), key, key, keys);
  }
  CompiledBytes& Section(std::uint32_t hash, std::u16string_view key, std::u16string_view name,
                         std::uint32_t keys) {
    return U32(hash).Str(key).Str(name).U32(keys);
  }
  CompiledBytes& Key(std::u16string_view key, std::u16string_view value) {
    return Key(HashWide(key), key, value);
  }
  CompiledBytes& Key(std::uint32_t hash, std::u16string_view key, std::u16string_view value) {
    return U32(hash).Str(key).Str(value);
  }

  const std::string& str() const { return bytes_; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
  }

 private:
  std::string bytes_;
};

struct SectionContent {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> keys;
};

// The compiled document file that holds sections, as a document saves them.
inline std::string Compiled(const std::vector<SectionContent>& sections) {
  CompiledBytes file;
  file.U32(static_cast<std::uint32_t>(sections.size()));
  for (const SectionContent& section : sections) {
    file.Section(section.name, static_cast<std::uint32_t>(section.keys.size()));
    for (const auto& [key, value] : section.keys) file.Key(key, value);
  }
  return file.str();
}

// UTF-8 names with and without non-ASCII bytes, well-formed or not, for lookups by UTF-8 names.
inline std::vector<std::string> TrickyUtf8Names() {
  return {
      "Menu",
      "",
      std::string("a\0b", 3),  // NUL inside
      std::string(1, '\0'),    // NUL alone
      "Men\xC3\xBC",           // non-ASCII last
      "\303\274ber",           // non-ASCII first
      "ab\346\227\245cd",      // mixed
      "\xF0\x9F\x98\x80",      // a surrogate pair's character
      "\xED\xA0\x80",          // an encoded lone surrogate: ill-formed
      "ab\xC3",                // cut short
      "a\200b",                // a lone continuation byte
      "\xC0\x80",              // an overlong NUL
      "\xFF",
      "A",                    // a key whose stored unit U+0141 shares its low byte
      std::string(300, 'k'),  // longer than the names decoded on the stack
      std::string(100, 'k') + "\xC3\xA9" + std::string(200, 'k'),
  };
}

// Section s holding a = 1: the format's own 40-byte example, written out rather than built, so
// that it also checks the builder. fuzz/corpus/compiled_load/example holds the same bytes.
inline const std::string kExampleDocument(
    "\x01\x00\x00\x00"           // one section
    "\x6C\x5D\x0C\x05"           // FNV-1 of "s"
    "\x01\x00\x00\x00\x73\x00"   // its key "s"
    "\x01\x00\x00\x00\x73\x00"   // its name "s"
    "\x01\x00\x00\x00"           // one key
    "\x7E\x5D\x0C\x05"           // FNV-1 of "a"
    "\x01\x00\x00\x00\x61\x00"   // "a"
    "\x01\x00\x00\x00\x31\x00",  // "1"
    40);

}  // namespace test
