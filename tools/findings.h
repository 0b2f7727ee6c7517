// The findings of inic-check, each with a name, and how they are printed: GCC's form
// FILE:LINE:COLUMN: warning: MESSAGE [-WNAME], so that editors and CI systems annotate them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inic::tools {

enum class Warning : std::uint8_t {
  KeysBeforeSection,
  IgnoredLine,
  UnclosedHeader,
  IndentedHeader,
  CommentKey,
  DuplicateKey,
  DuplicateSection,
  UntrimmedSpace,
  EmptySectionName,
  InvalidBytes,
  Encoding,
  NoSections,
  MissingSection,
  MissingKey,
  ExtraSection,
  ExtraKey,
  Placeholders,
  PlaceholderFormat,
  Newlines,
  EmptyValue,
  Untranslated,
  Accelerator,
  SourceChanged,
  PluralMissing,
  PluralExtra,
  PluralLocale,
  BadHash,
  SectionName,
  TrailingBytes,
};

inline constexpr std::size_t kWarningCount = static_cast<std::size_t>(Warning::TrailingBytes) + 1;

// The name after -W, and a line of --help about it.
struct WarningInfo {
  std::string_view name;
  std::string_view summary;
  bool on_by_default = true;
};
const WarningInfo& InfoOf(Warning warning);
std::optional<Warning> WarningNamed(std::string_view name);

// Which warnings are reported, and which of them count as errors.
struct WarningSettings {
  bool enabled[kWarningCount];
  bool error[kWarningCount];
  // -Wno-error=NAME, which holds against -Werror before or after it, as in GCC.
  bool not_error[kWarningCount];
  bool all_errors = false;

  WarningSettings();
  bool Enabled(Warning w) const { return enabled[static_cast<std::size_t>(w)]; }
  bool IsError(Warning w) const {
    const auto i = static_cast<std::size_t>(w);
    return error[i] || (all_errors && !not_error[i]);
  }
  // Applies one -W option (without the -W); false for a name it does not know.
  bool Apply(std::string_view option);
};

// A place in a checked file: a line and column as a person counts them (both from 1), or a
// byte offset of a compiled file.
struct Place {
  std::uint32_t line = 0;  // 0: the file as a whole, or a byte offset below
  std::uint32_t column = 0;
  std::optional<std::uint64_t> byte;
};

// Prints findings as they come and counts them.
class Reporter {
 public:
  Reporter(const WarningSettings& settings, std::FILE* out, bool quiet)
      : settings_(settings), out_(out), quiet_(quiet) {}

  // Whether a finding of this kind counts at all, and whether findings are printed: a caller
  // makes a message only for a finding that is wanted, and its place only for one printed.
  bool Wanted(Warning warning) const { return settings_.Enabled(warning); }
  bool quiet() const { return quiet_; }

  // False when the warning is turned off, in which case nothing was printed.
  bool Report(std::string_view file, const Place& place, Warning warning, std::string_view message);
  // An error that no option turns off, such as a compiled file that ends too soon.
  void Error(std::string_view file, const Place& place, std::string_view message);
  // A note that belongs to the finding just reported.
  void Note(std::string_view file, const Place& place, std::string_view message);

  std::uint64_t errors() const { return errors_; }
  std::uint64_t warnings() const { return warnings_; }

 private:
  void Print(std::string_view file, const Place& place, std::string_view kind,
             std::string_view message, std::string_view flag, std::string_view flagPrefix);

  const WarningSettings& settings_;
  std::FILE* out_;
  bool quiet_;
  std::uint64_t errors_ = 0;
  std::uint64_t warnings_ = 0;
  std::string line_;  // reused: a file can give a finding per line
};

// Text for messages: UTF-8, in single quotes, with control characters as escapes (\t, \x01).
std::string Quoted(std::u16string_view text);
std::string Utf8(std::u16string_view text);

}  // namespace inic::tools
