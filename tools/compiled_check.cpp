#include "tools/compiled_check.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stg/byte_order.h"
#include "stg/compiled_format.h"
#include "stg/memory_reader.h"

namespace inic::tools {
namespace {

using kel::stg::Utf16Bytes;

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// Which records a lookup by name can find, as the document's maps find them: by stored hash and
// text, so that a record whose stored hash is not its key's hash is found by none, and of records
// alike the last. A first walk marks them, for the reporting walk to say which one is found.
class Reachability : public kel::stg::RecordVisitor {
 public:
  bool OnSection(std::uint32_t, std::size_t, std::uint32_t hash, Utf16Bytes key, Utf16Bytes,
                 std::uint32_t) {
    keys_.clear();
    Mark(sections_, hash, key);
    return true;
  }
  bool OnKey(std::uint32_t, std::uint32_t, std::size_t, std::uint32_t hash, Utf16Bytes key,
             Utf16Bytes) {
    Mark(keys_, hash, key);
    return true;
  }

  // Per record in file order: whether its stored hash is wrong, and whether a later record of
  // the same scope, hash and text hides it from a lookup.
  std::vector<bool> bad_hash;
  std::vector<bool> hidden;

 private:
  // The last record of each text in a scope. Views into the file: its buffer is aligned for
  // units, and every string in it starts at an even offset.
  using Scope = std::unordered_map<std::u16string_view, std::size_t>;

  void Mark(Scope& scope, std::uint32_t stored, Utf16Bytes key) {
    const std::size_t record = bad_hash.size();
    const bool bad = stored != kel::stg::HashOf(key);
    bad_hash.push_back(bad);
    hidden.push_back(false);
    if (bad) return;
    const auto [last, added] = scope.try_emplace(key.aligned_view(), record);
    if (!added) {
      hidden[last->second] = true;
      last->second = record;
    }
  }

  Scope sections_;
  Scope keys_;
};

// The findings of a walk over the records, reported as they are met.
class CompiledChecker : public kel::stg::RecordVisitor {
 public:
  CompiledChecker(std::string_view name, const Reachability& reachable, Reporter& reporter)
      : name_(name), reachable_(reachable), reporter_(reporter) {}

  bool OnSection(std::uint32_t index, std::size_t offset, std::uint32_t hash, Utf16Bytes key,
                 Utf16Bytes name, std::uint32_t) {
    section_ = key.aligned_view();
    keys_.clear();
    const auto which = [&]() {
      return "section " + std::to_string(std::uint64_t{index} + 1) + " " + Quoted(section_);
    };
    Record(offset, hash, key, sections_, Warning::DuplicateSection, which);
    if (!(name == key)) {
      reporter_.Report(name_, At(offset), Warning::SectionName,
                       which() + ": its name " + Quoted(name.ToString()) + " differs from its key");
    }
    return true;
  }

  bool OnKey(std::uint32_t, std::uint32_t index, std::size_t offset, std::uint32_t hash,
             Utf16Bytes key, Utf16Bytes) {
    Record(offset, hash, key, keys_, Warning::DuplicateKey, [&]() {
      return "key " + std::to_string(std::uint64_t{index} + 1) + " " + Quoted(key.aligned_view()) +
             " of section " + Quoted(section_);
    });
    return true;
  }

  void OnError(const kel::stg::FormatError& error) { error_ = error; }

  const std::optional<kel::stg::FormatError>& error() const { return error_; }

 private:
  // Where a text was first given in a scope, and how often so far.
  struct Given {
    std::uint64_t first;
    std::uint64_t times;
  };
  using Scope = std::unordered_map<std::u16string_view, Given>;

  static Place At(std::uint64_t offset) { return Place{0, 0, offset}; }

  // The findings every record can have: a wrong stored hash, or a text given before in its
  // scope, which only records that a lookup can reach take part in.
  template <class Which>
  void Record(std::size_t offset, std::uint32_t stored, Utf16Bytes key, Scope& scope,
              Warning duplicate, const Which& which) {
    const std::size_t record = record_++;
    if (reachable_.bad_hash[record]) {
      const std::uint32_t hash = kel::stg::HashOf(key);
      reporter_.Report(name_, At(offset), Warning::BadHash,
                       which() + ": stored hash " + Hex32(stored) +
                           " is not the hash of its key (" + Hex32(hash) +
                           "); no lookup by name finds it");
      return;
    }
    const auto [given, added] = scope.try_emplace(key.aligned_view(), Given{offset, 1});
    if (added) return;
    const std::uint64_t times = ++given->second.times;
    if (!reporter_.Wanted(duplicate)) return;
    const std::string found = reachable_.hidden[record] ? "a later one" : "this one";
    const std::string message =
        which() + " given " +
        (times == 2 ? std::string("twice") : std::to_string(times) + " times") +
        "; a lookup by name finds " + found;
    if (reporter_.Report(name_, At(offset), duplicate, message)) {
      reporter_.Note(name_, At(given->second.first), "first given here");
    }
  }

  std::string_view name_;
  const Reachability& reachable_;
  Reporter& reporter_;
  std::size_t record_ = 0;
  Scope sections_;
  Scope keys_;
  std::u16string_view section_;
  std::optional<kel::stg::FormatError> error_;
};

}  // namespace

bool LooksCompiled(std::u16string_view name, const unsigned char* bytes, std::size_t size) {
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
  const std::uint32_t sections = kel::stg::le32(bytes);
  if (sections == 0) return size == 4;
  // The section count, the first section's hash and its key's length.
  constexpr std::size_t kKeyLengthEnd = 3 * kel::stg::field_bytes;
  if (sections * kel::stg::section_record_bytes > size - kel::stg::field_bytes ||
      size < kKeyLengthEnd) {
    return false;
  }
  const std::uint32_t keyLength = kel::stg::le32(bytes + kKeyLengthEnd - kel::stg::field_bytes);
  return std::uint64_t{keyLength} * 2 + kKeyLengthEnd <= size;
}

bool LooksLikeText(const unsigned char* bytes, std::size_t size) {
  if ((size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) ||
      (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)) {
    return true;
  }
  if (size == 0) return false;
  for (std::size_t i = 0; i < size && i < kel::stg::field_bytes; ++i) {
    const unsigned char byte = bytes[i];
    if ((byte < 0x20 || byte > 0x7E) && byte != '\t' && byte != '\r' && byte != '\n') return false;
  }
  return true;
}

void CheckCompiled(const FileBytes& file, std::string_view name, Reporter& reporter) {
  // Every record before a cut is checked, whatever the counts promise.
  Reachability reachable;
  kel::stg::WalkRecords(file.data(), file.size, reachable, nullptr, kel::stg::Counts::AsStored);
  CompiledChecker checker(name, reachable, reporter);
  std::size_t end = 0;
  if (!kel::stg::WalkRecords(file.data(), file.size, checker, &end, kel::stg::Counts::AsStored)) {
    reporter.Error(name, Place{}, checker.error()->Message());
    return;
  }
  if (end < file.size) {
    reporter.Report(name, Place{0, 0, end}, Warning::TrailingBytes,
                    std::to_string(file.size - end) + " bytes after the last record are ignored");
  }
}

std::unique_ptr<CRaIniFile> LoadCompiled(const FileBytes& file, std::string& reason) {
  // Validated by the walk, which names where a damaged file ends; loaded from the same bytes.
  struct Validation : kel::stg::RecordVisitor {
    std::string error;
    void OnError(const kel::stg::FormatError& e) { error = e.Message(); }
  } validation;
  if (!kel::stg::WalkRecords(file.data(), file.size, validation)) {
    reason = validation.error;
    return nullptr;
  }
  auto document = std::make_unique<CRaIniFile>();
  if (kel::stg::load_compiled_image(*document, file.data(), file.size)) return document;
  reason = "it does not load as a compiled file";
  return nullptr;
}

}  // namespace inic::tools
