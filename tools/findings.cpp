#include "tools/findings.h"

#include <array>
#include <charconv>
#include <cstring>

#include "platform/utf8.h"

namespace inic::tools {
namespace {

constexpr std::array<WarningInfo, kWarningCount> kInfo{{
    {"keys-before-section", "a key line before the first section header (dropped)"},
    {"ignored-line", "a line that is no header, no key line and no ;/# comment (ignored)"},
    {"unclosed-header", "a section header without its ']' (ignored)"},
    {"indented-header", "a section header after white space (ignored)"},
    {"comment-key", "a ;/# comment line holding '=' (it becomes a key)"},
    {"duplicate-key", "a key given twice in a section (the last value wins)"},
    {"duplicate-section", "a section given twice (merged into the first)"},
    {"untrimmed-space", "white space other than U+0020 at either end of a key or value"},
    {"empty-section-name", "a section header with an empty name"},
    {"invalid-bytes", "bytes invalid in the file's encoding"},
    {"encoding", "a file that looks to be in another encoding than inic reads it in"},
    {"no-sections", "a file that yields no sections"},
    {"missing-section", "a section of the reference missing from the file"},
    {"missing-key", "a key of the reference missing from the file"},
    {"extra-section", "a section the reference does not have"},
    {"extra-key", "a key the reference does not have"},
    {"placeholders", "placeholders that msgfmt -c would reject against the reference"},
    {"placeholder-format", "printf flags, width, precision or conversion unlike the reference's",
     false},
    {"newlines", "a count of \\n escapes that differs from the reference"},
    {"empty-value", "an empty value where the reference has text"},
    {"untranslated", "a value identical to the reference's", false},
    {"accelerator", "a count of & accelerator markers that differs from the reference"},
    {"source-changed", "a key whose source changed (--previous-reference, ;inic-changed)"},
    {"plural-missing", "a plural set without a category its language needs"},
    {"plural-extra", "a key of a plural set for a category its language does not have"},
    {"plural-locale", "a file with plural sets whose name tells no language (see --locale)"},
    {"bad-hash", "compiled: a stored hash that is not the hash of its key"},
    {"section-name", "compiled: a section whose name differs from its key"},
    {"trailing-bytes", "compiled: bytes after the last record"},
}};

}  // namespace

const WarningInfo& InfoOf(Warning warning) {
  return kInfo[static_cast<std::size_t>(warning)];
}

std::optional<Warning> WarningNamed(std::string_view name) {
  for (std::size_t i = 0; i < kWarningCount; ++i) {
    if (kInfo[i].name == name) return static_cast<Warning>(i);
  }
  return std::nullopt;
}

WarningSettings::WarningSettings() {
  for (std::size_t i = 0; i < kWarningCount; ++i) {
    enabled[i] = kInfo[i].on_by_default;
    error[i] = false;
    not_error[i] = false;
  }
}

bool WarningSettings::Apply(std::string_view option) {
  if (option == "error") {
    all_errors = true;
    return true;
  }
  bool on = true;
  bool asError = false;
  if (option.starts_with("no-error=")) {
    option.remove_prefix(9);
    const auto w = WarningNamed(option);
    if (!w) return false;
    error[static_cast<std::size_t>(*w)] = false;
    not_error[static_cast<std::size_t>(*w)] = true;
    return true;
  }
  if (option.starts_with("error=")) {
    option.remove_prefix(6);
    asError = true;
  } else if (option.starts_with("no-")) {
    option.remove_prefix(3);
    on = false;
  }
  const auto w = WarningNamed(option);
  if (!w) return false;
  const auto i = static_cast<std::size_t>(*w);
  enabled[i] = on;
  if (asError) {
    error[i] = true;
    not_error[i] = false;
  }
  return true;
}

bool Reporter::Report(std::string_view file, const Place& place, Warning warning,
                      std::string_view message) {
  if (!settings_.Enabled(warning)) return false;
  const bool error = settings_.IsError(warning);
  ++(error ? errors_ : warnings_);
  Print(file, place, error ? "error" : "warning", message, InfoOf(warning).name,
        error ? "-Werror=" : "-W");
  return true;
}

void Reporter::Error(std::string_view file, const Place& place, std::string_view message) {
  ++errors_;
  Print(file, place, "error", message, {}, {});
}

void Reporter::Note(std::string_view file, const Place& place, std::string_view message) {
  Print(file, place, "note", message, {}, {});
}

namespace {

void AppendNumber(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

void Reporter::Print(std::string_view file, const Place& place, std::string_view kind,
                     std::string_view message, std::string_view flag, std::string_view flagPrefix) {
  if (quiet_) return;
  std::string& line = line_;
  line.assign(file);
  if (place.line != 0) {
    line += ':';
    AppendNumber(line, place.line);
    line += ':';
    AppendNumber(line, place.column);
  }
  line += ": ";
  line += kind;
  line += ": ";
  if (place.byte) {
    line += "at byte ";
    AppendNumber(line, *place.byte);
    line += ": ";
  }
  line += message;
  if (!flag.empty()) {
    line += " [";
    line += flagPrefix;
    line += flag;
    line += ']';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out_);
}

std::string Utf8(std::u16string_view text) {
  std::string out(platform::utf8::EncodedLength(text), '\0');
  const auto size = platform::utf8::EncodeUtf8(text, out.data(), out.size());
  out.resize(size.value_or(0));
  return out;
}

std::string Quoted(std::u16string_view text) {
  std::u16string shown;
  for (const char16_t unit : text) {
    if (unit == u'\t') {
      shown += u"\\t";
    } else if (unit < 0x20 || unit == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += u"\\x";
      shown += static_cast<char16_t>(kHex[unit >> 4]);
      shown += static_cast<char16_t>(kHex[unit & 0xF]);
    } else {
      shown += unit;
    }
  }
  return "'" + Utf8(shown) + "'";
}

}  // namespace inic::tools
