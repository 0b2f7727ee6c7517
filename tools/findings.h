// The findings of inic-check, each with a name, and how they are printed: GCC's form
// FILE:LINE:COLUMN: warning: MESSAGE [-WNAME], so that editors and CI systems annotate them.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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

// The text of findings as it is made: appends that copy their bytes after one check of the room
// left, for the lines that a file with a finding on every unit makes by the hundred million.
class MessageText {
 public:
  MessageText() { Grow(kStart); }

  MessageText& operator+=(std::string_view text) {
    if (text.empty()) return *this;
    if (text.size() > room()) Grow(text.size());
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
    return *this;
  }
  MessageText& operator+=(char c) {
    if (room() == 0) Grow(1);
    *end_++ = c;
    return *this;
  }
  // Room for n bytes at the end, to write some of them and then pass their end to Wrote.
  char* Room(std::size_t n) {
    if (n > room()) Grow(n);
    return end_;
  }
  void Wrote(char* end) { end_ = end; }

  std::string_view view() const { return {storage_.get(), size()}; }
  char* data() { return storage_.get(); }
  std::size_t size() const { return static_cast<std::size_t>(end_ - storage_.get()); }
  void clear() { end_ = storage_.get(); }

 private:
  static constexpr std::size_t kStart = 256;
  std::size_t room() const { return static_cast<std::size_t>(capacity_ - end_); }
  void Grow(std::size_t more);

  std::unique_ptr<char[]> storage_;
  char* end_ = nullptr;
  char* capacity_ = nullptr;
};

// Prints findings as they come and counts them. The lines are buffered and written out in
// blocks, at the latest by Flush and when the reporter ends, so that a file with a finding on
// every line costs a write for every few hundred of them.
class Reporter {
 public:
  Reporter(const WarningSettings& settings, std::FILE* out, bool quiet);
  ~Reporter() { Flush(); }
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // Whether a finding of this kind counts at all, and whether findings are printed: a caller
  // makes a message only for a finding that is wanted, and its place only for one printed.
  bool Wanted(Warning warning) const { return settings_.Enabled(warning); }
  bool quiet() const { return quiet_; }

  // False when the warning is turned off, in which case nothing was printed.
  bool Report(std::string_view file, const Place& place, Warning warning, std::string_view message);
  // The same, with the message appended to the line by message(MessageText&) only when it is
  // printed.
  template <class Message>
  bool ReportMade(std::string_view file, const Place& place, Warning warning,
                  const Message& message) {
    if (!settings_.Enabled(warning)) return false;
    const bool error = settings_.IsError(warning);
    ++(error ? errors_ : warnings_);
    if (!quiet_) {
      const std::size_t start = buffer_.size();
      const std::size_t rest = Begin(file, place, error ? kError : kWarning);
      message(buffer_);
      End(ends_[2 * static_cast<std::size_t>(warning) + (error ? 1 : 0)], start, rest, warning);
    }
    return true;
  }
  // Reports the last finding printed again at place, for a caller that printed it and knows this
  // finding to be of the same file, warning and message: ReportAgain when the last line is that
  // finding and place is the unit after its own on its line, ReportAgainAt anywhere. False, with
  // nothing reported, when they cannot. A file can have a finding on every unit or every line.
  bool ReportAgain(const Place& place);
  bool ReportAgainAt(std::string_view file, const Place& place);
  // An error that no option turns off, such as a compiled file that ends too soon.
  void Error(std::string_view file, const Place& place, std::string_view message);
  // A note that belongs to the finding just reported.
  void Note(std::string_view file, const Place& place, std::string_view message);

  // Writes out the lines not yet written: before anything else is written to the same place.
  void Flush();

  std::uint64_t errors() const { return errors_; }
  std::uint64_t warnings() const { return warnings_; }
  std::uint64_t findings() const { return errors_ + warnings_; }
  // The lines printed so far.
  std::uint64_t lines() const { return lines_; }

 private:
  static constexpr std::string_view kError = ": error: ";
  static constexpr std::string_view kWarning = ": warning: ";
  static constexpr std::string_view kNote = ": note: ";
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  // A line kept in buffer_ for a later one that repeats it: where it starts, where the text
  // after its FILE:LINE:COLUMN starts, and its end.
  struct Kept {
    std::size_t start = kNoLine;
    std::size_t rest = 0;
    std::size_t end = 0;
  };

  // FILE:LINE:COLUMN: KIND: and the byte offset of a compiled file's place, returning where the
  // text after FILE:LINE:COLUMN begins; then the message; then the end, " [-WNAME]" and the line
  // end, of a line that began at start and is a finding of warning unless that is null.
  std::size_t Begin(std::string_view file, const Place& place, std::string_view kind);
  void End(std::string_view end, std::size_t start, std::size_t rest,
           std::optional<Warning> warning, bool note = false);
  void Print(std::string_view file, const Place& place, std::string_view kind,
             std::string_view message, bool note = false);
  // Appends the place's text and the rest of the last finding.
  bool Repeat(std::string_view place);
  // Whether the last note kept is this one.
  bool SameNote(std::string_view file, const Place& place, std::string_view message);

  const WarningSettings& settings_;
  std::FILE* out_;
  bool quiet_;
  std::uint64_t errors_ = 0;
  std::uint64_t warnings_ = 0;
  std::uint64_t lines_ = 0;
  MessageText buffer_;  // the lines not yet written, and those kept
  Kept finding_;        // the last finding
  Warning finding_warning_ = Warning::InvalidBytes;
  bool last_is_finding_ = false;
  Kept note_;  // the last note, of a file name's size, at a place
  std::size_t note_file_ = 0;
  Place note_place_;
  // FILE:LINE:COLUMN of the last line, which the next on its line shares but for the column.
  class PlaceText {
   public:
    // FILE:LINE:COLUMN, or FILE for a place without a line.
    std::string_view Of(std::string_view file, const Place& place);
    // The same for the unit after the last place on its line, else nothing.
    std::optional<std::string_view> Next(const Place& place);

   private:
    bool SameFile(std::string_view file) const;
    void CountUp();

    std::string text_;          // FILE:LINE:COLUMN and room after it
    std::size_t size_ = 0;      // of FILE:LINE:COLUMN
    std::size_t file_end_ = 0;  // FILE is text_ up to here, :LINE: follows
    std::size_t column_at_ = 0;
    std::uint32_t line_ = 0;  // 0: FILE alone
    std::uint64_t column_ = 0;
    bool valid_ = false;
  } place_;
  // Per warning, the ends of its lines as a warning and as an error.
  std::vector<std::string> ends_;
};

// Text for messages: UTF-8, in single quotes, with control characters as escapes (\t, \x01).
std::string Quoted(std::u16string_view text);
void AppendQuoted(MessageText& out, std::u16string_view text);
std::string Utf8(std::u16string_view text);
void AppendUtf8(MessageText& out, std::u16string_view text);
// Digits of a number in messages, decimal or as many upper-case hex digits as given.
inline void AppendNumber(MessageText& out, std::uint64_t value) {
  char* at = out.Room(20);
  out.Wrote(std::to_chars(at, at + 20, value).ptr);
}
inline void AppendHex(MessageText& out, std::uint32_t value, int digits) {
  char* at = out.Room(static_cast<std::size_t>(digits));
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    *at++ = "0123456789ABCDEF"[(value >> shift) & 0xF];
  }
  out.Wrote(at);
}

}  // namespace inic::tools
