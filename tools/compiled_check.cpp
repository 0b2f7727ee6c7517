#include <inic/tools/compiled_check.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <inic/stg/byte_order.h>
#include <inic/stg/compiled_codec.h>
#include <inic/stg/compiled_format.h>

namespace inic::tools {
namespace {

using kel::stg::utf16_bytes;

void AppendHex32(MessageText& out, std::uint32_t value) {
  out += "0x";
  AppendHex(out, value, 8);
}

// Which records a lookup by name can find, as the document's maps find them: by stored hash and
// text, so that a record whose stored hash is not its key's hash is found by none, and of records
// alike the last. A first walk marks them, for the reporting walk to say which one is found.
class Reachability : public kel::stg::record_visitor {
 public:
  bool on_section(std::uint32_t, std::size_t, std::uint32_t hash, utf16_bytes key, utf16_bytes,
                  std::uint32_t) {
    keys_.clear();
    Mark(sections_, hash, key);
    return true;
  }
  bool on_key(std::uint32_t, std::uint32_t, std::size_t, std::uint32_t hash, utf16_bytes key,
              utf16_bytes) {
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

  void Mark(Scope& scope, std::uint32_t stored, utf16_bytes key) {
    const std::size_t record = bad_hash.size();
    const bool bad = stored != kel::stg::hash_of(key);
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
class CompiledChecker : public kel::stg::record_visitor {
 public:
  CompiledChecker(std::string_view name, const Reachability& reachable, Reporter& reporter)
      : name_(name), reachable_(reachable), reporter_(reporter) {}

  bool on_section(std::uint32_t index, std::size_t offset, std::uint32_t hash, utf16_bytes key,
                  utf16_bytes name, std::uint32_t) {
    section_ = key.aligned_view();
    keys_.clear();
    const auto which = [&](MessageText& out) {
      out += "section ";
      AppendNumber(out, std::uint64_t{index} + 1);
      out += ' ';
      AppendQuoted(out, section_);
    };
    Record(offset, hash, key, sections_, Warning::DuplicateSection, which);
    if (!(name == key)) {
      reporter_.ReportMade(name_, At(offset), Warning::SectionName, [&](MessageText& out) {
        which(out);
        out += ": its name ";
        AppendQuoted(out, name.to_string());
        out += " differs from its key";
      });
    }
    return true;
  }

  bool on_key(std::uint32_t, std::uint32_t index, std::size_t offset, std::uint32_t hash,
              utf16_bytes key, utf16_bytes) {
    Record(offset, hash, key, keys_, Warning::DuplicateKey, [&](MessageText& out) {
      out += "key ";
      AppendNumber(out, std::uint64_t{index} + 1);
      out += ' ';
      AppendQuoted(out, key.aligned_view());
      out += " of section ";
      AppendQuoted(out, section_);
    });
    return true;
  }

  void on_error(const kel::stg::format_error& error) { error_ = error; }

  const std::optional<kel::stg::format_error>& error() const { return error_; }

 private:
  // Where a text was first given in a scope, and how often so far.
  struct Given {
    std::uint64_t first;
    std::uint64_t times;
  };
  using Scope = std::unordered_map<std::u16string_view, Given>;

  static Place At(std::uint64_t offset) { return Place{0, 0, offset}; }

  // The findings every record can have: a wrong stored hash, or a text given before in its
  // scope, which only records that a lookup can reach take part in. which(out) names the record.
  template <class Which>
  void Record(std::size_t offset, std::uint32_t stored, utf16_bytes key, Scope& scope,
              Warning duplicate, const Which& which) {
    const std::size_t record = record_++;
    if (reachable_.bad_hash[record]) {
      reporter_.ReportMade(name_, At(offset), Warning::BadHash, [&](MessageText& out) {
        which(out);
        out += ": stored hash ";
        AppendHex32(out, stored);
        out += " is not the hash of its key (";
        AppendHex32(out, kel::stg::hash_of(key));
        out += "); no lookup by name finds it";
      });
      return;
    }
    const auto [given, added] = scope.try_emplace(key.aligned_view(), Given{offset, 1});
    if (added) return;
    const std::uint64_t times = ++given->second.times;
    const bool hidden = reachable_.hidden[record];
    const bool reported = reporter_.ReportMade(name_, At(offset), duplicate, [&](MessageText& out) {
      which(out);
      out += " given ";
      if (times == 2) {
        out += "twice";
      } else {
        AppendNumber(out, times);
        out += " times";
      }
      out += "; a lookup by name finds ";
      out += hidden ? "a later one" : "this one";
    });
    if (reported) reporter_.Note(name_, At(given->second.first), "first given here");
  }

  std::string_view name_;
  const Reachability& reachable_;
  Reporter& reporter_;
  std::size_t record_ = 0;
  Scope sections_;
  Scope keys_;
  std::u16string_view section_;
  std::optional<kel::stg::format_error> error_;
};

bool IsTextByte(unsigned char byte) {
  return (byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\r' || byte == '\n';
}

bool StartsWith(const unsigned char* bytes, std::size_t size, std::string_view mark) {
  return size >= mark.size() && std::equal(mark.begin(), mark.end(), bytes, [](char m, auto b) {
           return static_cast<unsigned char>(m) == b;
         });
}

}  // namespace

bool LooksLikeText(const unsigned char* bytes, std::size_t size) {
  using namespace std::string_view_literals;
  // The marks of UTF-16LE, UTF-8, UTF-16BE and UTF-32BE (UTF-32LE's begins as UTF-16LE's).
  for (const std::string_view mark :
       {"\xFF\xFE"sv, "\xEF\xBB\xBF"sv, "\xFE\xFF"sv, "\0\0\xFE\xFF"sv}) {
    if (StartsWith(bytes, size, mark)) return true;
  }
  if (size == 0) return false;
  const std::size_t sample = std::min(size, kel::stg::field_bytes);
  if (std::all_of(bytes, bytes + sample, IsTextByte)) return true;
  if (sample < 4) return false;
  // UTF-16 without a mark, in either byte order, which the check names as such.
  const bool little =
      IsTextByte(bytes[0]) && bytes[1] == 0 && IsTextByte(bytes[2]) && bytes[3] == 0;
  const bool big = bytes[0] == 0 && IsTextByte(bytes[1]) && bytes[2] == 0 && IsTextByte(bytes[3]);
  return little || big;
}

void CheckCompiled(const FileBytes& file, std::string_view name, Reporter& reporter) {
  // Every record before a cut is checked, whatever the counts promise.
  Reachability reachable;
  kel::stg::walk_records(file.data(), file.size, reachable, nullptr,
                         kel::stg::count_check::as_stored);
  CompiledChecker checker(name, reachable, reporter);
  std::size_t end = 0;
  if (!kel::stg::walk_records(file.data(), file.size, checker, &end,
                              kel::stg::count_check::as_stored)) {
    reporter.Error(name, Place{}, checker.error()->message());
    return;
  }
  if (end < file.size) {
    reporter.Report(name, Place{0, 0, end}, Warning::TrailingBytes,
                    std::to_string(file.size - end) + " bytes after the last record are ignored");
  }
}

ValidatedLoad ValidateAndLoad(const FileBytes& file) {
  struct Validation : kel::stg::record_visitor {
    std::string error;
    void on_error(const kel::stg::format_error& e) { error = e.message(); }
  } validation;
  ValidatedLoad result;
  result.valid = kel::stg::walk_records(file.data(), file.size, validation, &result.end);
  if (!result.valid) {
    result.error = std::move(validation.error);
    return result;
  }
  result.document = std::make_unique<CRaIniFile>();
  if (!kel::stg::load_compiled_image(*result.document, file.data(), file.size)) {
    result.document.reset();
  }
  return result;
}

std::unique_ptr<CRaIniFile> LoadCompiled(const FileBytes& file, std::string& reason) {
  ValidatedLoad load = ValidateAndLoad(file);
  if (!load.valid) {
    reason = std::move(load.error);
  } else if (!load.document) {
    reason = "it does not load as a compiled file";
  }
  return std::move(load.document);
}

}  // namespace inic::tools
