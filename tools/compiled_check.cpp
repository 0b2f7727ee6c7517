#include "tools/compiled_check.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "stg/byte_order.h"
#include "stg/compiled_format.h"

namespace inic::tools {
namespace {

using kel::stg::Utf16Bytes;

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// The findings of a walk over the records, reported as they are met.
class CompiledChecker : public kel::stg::RecordVisitor {
 public:
  CompiledChecker(std::string_view name, Reporter& reporter) : name_(name), reporter_(reporter) {}

  bool OnSection(std::uint32_t index, std::size_t offset, std::uint32_t hash, Utf16Bytes key,
                 Utf16Bytes name, std::uint32_t) {
    section_ = key.ToString();
    keys_.clear();
    const auto which = [&]() {
      return "section " + std::to_string(std::uint64_t{index} + 1) + " " + Quoted(section_);
    };
    CheckHash(offset, hash, key, which);
    if (!(name == key)) {
      reporter_.Report(name_, At(offset), Warning::SectionName,
                       which() + ": its name " + Quoted(name.ToString()) + " differs from its key");
    }
    const auto [first, added] = sections_.emplace(section_, offset);
    if (!added) Twice(offset, first->second, Warning::DuplicateSection, which());
    return true;
  }

  bool OnKey(std::uint32_t, std::uint32_t index, std::size_t offset, std::uint32_t hash,
             Utf16Bytes key, Utf16Bytes) {
    std::u16string text = key.ToString();
    const auto which = [&](const std::u16string& shown) {
      return "key " + std::to_string(std::uint64_t{index} + 1) + " " + Quoted(shown) +
             " of section " + Quoted(section_);
    };
    CheckHash(offset, hash, key, [&]() { return which(text); });
    // try_emplace leaves text as it is when the key is present.
    const auto [first, added] = keys_.try_emplace(std::move(text), offset);
    if (!added) Twice(offset, first->second, Warning::DuplicateKey, which(first->first));
    return true;
  }

  void OnError(const kel::stg::FormatError& error) { error_ = error; }

  const std::optional<kel::stg::FormatError>& error() const { return error_; }

 private:
  static Place At(std::uint64_t offset) { return Place{0, 0, offset}; }

  template <class Which>
  void CheckHash(std::size_t offset, std::uint32_t stored, Utf16Bytes key, const Which& which) {
    const std::uint32_t hash = kel::stg::HashOf(key);
    if (stored == hash) return;
    reporter_.Report(name_, At(offset), Warning::BadHash,
                     which() + ": stored hash " + Hex32(stored) + " is not the hash of its key (" +
                         Hex32(hash) + "); no lookup by name finds it");
  }

  void Twice(std::size_t offset, std::uint64_t first, Warning warning, const std::string& which) {
    if (reporter_.Report(name_, At(offset), warning,
                         which + " given twice; a lookup by name finds this one")) {
      reporter_.Note(name_, At(first), "first given here");
    }
  }

  std::string_view name_;
  Reporter& reporter_;
  std::unordered_map<std::u16string, std::uint64_t> sections_;
  std::unordered_map<std::u16string, std::uint64_t> keys_;
  std::u16string section_;
  std::optional<kel::stg::FormatError> error_;
};

}  // namespace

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
  const std::uint32_t sections = kel::stg::Le32(bytes);
  if (sections == 0) return size == 4;
  // The section count, the first section's hash and its key's length.
  constexpr std::uint32_t kKeyLengthEnd = 3 * kel::stg::field_bytes;
  if (sections * kel::stg::section_record_bytes > size - kel::stg::field_bytes ||
      size < kKeyLengthEnd) {
    return false;
  }
  const std::uint32_t keyLength = kel::stg::Le32(bytes + kKeyLengthEnd - kel::stg::field_bytes);
  return std::uint64_t{keyLength} * 2 + kKeyLengthEnd <= size;
}

void CheckCompiled(const FileBytes& file, std::string_view name, Reporter& reporter) {
  CompiledChecker checker(name, reporter);
  std::size_t end = 0;
  // Every record before a cut is checked, whatever the counts promise.
  if (!kel::stg::WalkRecords(file.data(), file.size, checker, &end, kel::stg::Counts::AsStored)) {
    reporter.Error(name, Place{}, checker.error()->Message());
    return;
  }
  if (end < file.size) {
    reporter.Report(name, Place{0, 0, end}, Warning::TrailingBytes,
                    std::to_string(file.size - end) + " bytes after the last record are ignored");
  }
}

}  // namespace inic::tools
