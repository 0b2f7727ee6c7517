#include "tools/compiled_check.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "ini/ordered_hash_map.h"

namespace inic::tools {
namespace {

std::uint32_t Le32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::u16string Units(const unsigned char* bytes, std::uint32_t count) {
  std::u16string text(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return text;
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// A record as the walk meets it.
struct Record {
  std::uint64_t offset;  // of its hash
  std::uint32_t hash;
  std::u16string key;
  std::u16string name;  // a section's name; a key's value
};

// Walks the records, calling onSection(index, record, keyCount) and onKey(section, index, record);
// the truncation when the file ends first, else sets end to the offset after the last record.
template <class OnSection, class OnKey>
std::optional<Truncation> Walk(const unsigned char* bytes, std::uint64_t size, std::uint64_t& end,
                               OnSection onSection, OnKey onKey) {
  std::uint64_t at = 0;
  std::string field;
  const auto need = [&](std::uint64_t n, std::string what) {
    if (size - at >= n) return true;
    field = std::move(what);
    return false;
  };
  const auto u32 = [&](std::uint32_t& value, std::string what) {
    if (!need(4, std::move(what))) return false;
    value = Le32(bytes + at);
    at += 4;
    return true;
  };
  const auto text = [&](std::u16string* out, std::string what, bool keep) {
    std::uint32_t length = 0;
    if (!u32(length, "the length of " + what)) return false;
    if (!need(std::uint64_t{length} * 2, what)) return false;
    if (keep) *out = Units(bytes + at, length);
    at += std::uint64_t{length} * 2;
    return true;
  };
  const auto cut = [&]() { return std::optional<Truncation>(Truncation{size, field}); };

  std::uint32_t sections = 0;
  if (!u32(sections, "the section count")) return cut();
  for (std::uint32_t s = 0; s < sections; ++s) {
    const std::string where = "section " + std::to_string(s + 1);
    Record section{at, 0, {}, {}};
    std::uint32_t keys = 0;
    if (!u32(section.hash, "the hash of " + where) ||
        !text(&section.key, "the key of " + where, true) ||
        !text(&section.name, "the name of " + where, true) ||
        !u32(keys, "the key count of " + where)) {
      return cut();
    }
    onSection(s, section, keys);
    for (std::uint32_t k = 0; k < keys; ++k) {
      const std::string keyWhere = "key " + std::to_string(k + 1) + " of " + where;
      Record key{at, 0, {}, {}};
      if (!u32(key.hash, "the hash of " + keyWhere) || !text(&key.key, keyWhere, true) ||
          !text(&key.name, "the value of " + keyWhere, false)) {
        return cut();
      }
      onKey(s, k, key);
    }
  }
  end = at;
  return std::nullopt;
}

}  // namespace

std::string Truncation::Message() const {
  return "file ends too soon at byte " + std::to_string(at) + ", in " + field;
}

bool LooksCompiled(std::u16string_view name, const unsigned char* bytes, std::uint32_t size) {
  if (name.size() >= 4) {
    std::u16string suffix(name.substr(name.size() - 4));
    for (char16_t& unit : suffix) {
      if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
    }
    if (suffix == u".bin") return true;
  }
  // Text has no zero byte among its first four; a compiled file's section count has, unless it
  // counts 16 million sections, and then its first key length must fit in the file.
  if (size < 4 || (bytes[0] == 0xFF && bytes[1] == 0xFE) ||
      (bytes[0] == 0xEF && bytes[1] == 0xBB)) {
    return false;
  }
  const std::uint32_t sections = Le32(bytes);
  if (sections == 0) return size == 4;
  if (std::uint64_t{sections} * 16 > size - 4 || size < 12) return false;
  const std::uint32_t keyLength = Le32(bytes + 8);
  return std::uint64_t{keyLength} * 2 + 12 <= size;
}

std::optional<Truncation> FindTruncation(const unsigned char* bytes, std::uint64_t size,
                                         std::uint64_t* end) {
  std::uint64_t last = 0;
  auto result = Walk(
      bytes, size, last, [](std::uint32_t, const Record&, std::uint32_t) {},
      [](std::uint32_t, std::uint32_t, const Record&) {});
  if (end != nullptr) *end = last;
  return result;
}

void CheckCompiled(const FileBytes& file, std::string_view name, Reporter& reporter) {
  const auto at = [](std::uint64_t offset) { return Place{0, 0, offset}; };
  std::unordered_map<std::u16string, std::uint64_t> sections;
  std::unordered_map<std::u16string, std::uint64_t> keys;
  std::u16string section;
  std::uint64_t end = 0;
  const auto truncation = Walk(
      file.data(), file.size, end,
      [&](std::uint32_t index, const Record& record, std::uint32_t) {
        section = record.key;
        keys.clear();
        const std::string which = "section " + std::to_string(index + 1) + " " + Quoted(record.key);
        if (record.hash != HashWide(record.key)) {
          reporter.Report(name, at(record.offset), Warning::BadHash,
                          which + ": stored hash " + Hex32(record.hash) +
                              " is not the hash of its key (" + Hex32(HashWide(record.key)) +
                              "); no lookup by name finds it");
        }
        if (record.name != record.key) {
          reporter.Report(name, at(record.offset), Warning::SectionName,
                          which + ": its name " + Quoted(record.name) + " differs from its key");
        }
        const auto [first, added] = sections.emplace(record.key, record.offset);
        if (!added) {
          if (reporter.Report(name, at(record.offset), Warning::DuplicateSection,
                              which + " given twice; a lookup by name finds this one")) {
            reporter.Note(name, at(first->second), "first given here");
          }
        }
      },
      [&](std::uint32_t, std::uint32_t index, const Record& record) {
        const std::string which = "key " + std::to_string(index + 1) + " " + Quoted(record.key) +
                                  " of section " + Quoted(section);
        if (record.hash != HashWide(record.key)) {
          reporter.Report(name, at(record.offset), Warning::BadHash,
                          which + ": stored hash " + Hex32(record.hash) +
                              " is not the hash of its key (" + Hex32(HashWide(record.key)) +
                              "); no lookup by name finds it");
        }
        const auto [first, added] = keys.emplace(record.key, record.offset);
        if (!added) {
          if (reporter.Report(name, at(record.offset), Warning::DuplicateKey,
                              which + " given twice; a lookup by name finds this one")) {
            reporter.Note(name, at(first->second), "first given here");
          }
        }
      });
  if (truncation) {
    reporter.Error(name, Place{}, truncation->Message());
    return;
  }
  if (end < file.size) {
    reporter.Report(name, at(end), Warning::TrailingBytes,
                    std::to_string(file.size - end) + " bytes after the last record are ignored");
  }
}

}  // namespace inic::tools
