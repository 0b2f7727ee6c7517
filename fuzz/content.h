// What a document holds, in a form that documents, models and files all reduce to, and dumps
// of it that the checks compare.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <inic/ini/ini_file.h>

namespace fuzz {

struct KeyRecord {
  std::u16string key;
  std::uint32_t hash;
  std::u16string value;
};

struct SectionRecord {
  std::u16string key;
  std::uint32_t hash;
  std::u16string name;
  std::vector<KeyRecord> keys;
};

using Content = std::vector<SectionRecord>;

// FNV-1 over UTF-16 units, written out again so the model does not lean on the code under test.
std::uint32_t Fnv1(std::u16string_view units);

// Every section and key in order, texts quoted and hashes in hex, as the checks compare them.
std::string Dump(const Content& content);
Content ContentOf(const SectionMap& sections);
std::string DumpOf(const CRaIniFile& document);
// Everything a document holds, its flags, chains and reserved room included.
std::string StructureOf(const CRaIniFile& document);

// Empty when expected and actual agree, else both around their first difference.
std::string Differ(const std::string& what, const std::string& expected, const std::string& actual);

}  // namespace fuzz
