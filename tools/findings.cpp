/*
 * Holds the table of warnings and their settings, and builds the lines that report findings,
 * errors and notes. A Reporter gathers lines in one MessageText: Begin writes the place and kind,
 * the message follows, and End closes the line, remembers it and writes out older text once 64 KiB
 * have gathered. Repeated findings and notes are made by copying the remembered line, and
 * PlaceText likewise changes only the digits that differ. Lines are remembered as offsets into the
 * buffer, so whatever moves or clears its contents must adjust or drop them. What End has not
 * written goes out with Flush.
 */
#include <inic/tools/findings.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include <inic/platform/utf8.h>

namespace inic::tools {
namespace {

// The lines gathered before they are written out.
constexpr std::size_t kFlushAt = std::size_t{64} << 10;

// The rows must stand in the order of the Warning values: InfoOf uses the value as index and
// WarningNamed turns the index back into a value, so a row out of place would silently give a
// warning another's name. A row ending in false is for a warning that starts switched off.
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

// Applies one option, later ones overriding earlier ones for the same warning. An unknown name
// returns false before anything is changed. For example, error=encoding enables that warning, sets
// its error flag and clears its not_error flag.
bool WarningSettings::Apply(std::string_view option) {
  if (option == "error") {
    all_errors = true;
    return true;
  }
  bool on = true;
  bool asError = false;
  // Tested before the plain no- prefix, which it also begins with; otherwise no-error=encoding
  // would be looked up as error=encoding. It leaves enabled alone, as it changes how a warning
  // counts and not whether it is given.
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
  // The error flag stays when a warning is only switched on or off, so error=encoding, then
  // no-encoding, then encoding ends with it enabled and still an error.
  enabled[i] = on;
  if (asError) {
    error[i] = true;
    not_error[i] = false;
  }
  return true;
}

void MessageText::Grow(std::size_t more) {
  const std::size_t size = this->size();
  // At least doubling keeps the total copying in proportion to the text, while size + more covers
  // a single large request: 900 bytes used of 1000 with 300 more gives 2000, but with 5000 more
  // gives 5900, if kStart is no larger.
  const std::size_t capacity = std::max(2 * static_cast<std::size_t>(capacity_ - storage_.get()),
                                        std::max(size + more, kStart));
  auto storage = std::make_unique<char[]>(capacity);
  if (size != 0) std::memcpy(storage.get(), storage_.get(), size);
  storage_ = std::move(storage);
  // Both pointers lead into the storage and have to be set anew. Pointers and views that callers
  // took from the old storage are no longer valid.
  end_ = storage_.get() + size;
  capacity_ = storage_.get() + capacity;
}

Reporter::Reporter(const WarningSettings& settings, std::FILE* out, bool quiet)
    : settings_(settings), out_(out), quiet_(quiet) {
  if (quiet_) return;
  buffer_.Room(kFlushAt + 1024);
  for (std::size_t i = 0; i < kWarningCount; ++i) {
    const std::string name(InfoOf(static_cast<Warning>(i)).name);
    // Two endings for each warning: the plain one at index 2 * i, the error one at 2 * i + 1. A
    // quiet reporter has none, so quiet_ must be checked before they are used.
    ends_.push_back(" [-W" + name + "]\n");
    ends_.push_back(" [-Werror=" + name + "]\n");
  }
}

bool Reporter::Report(std::string_view file, const Place& place, Warning warning,
                      std::string_view message) {
  return ReportMade(file, place, warning, [&](MessageText& line) { line += message; });
}

// Repeats the last finding one column further on, or returns false so that the caller reports it
// in full. The last line must be that finding, because an error or note in between may have moved
// place_ to another file or line.
bool Reporter::ReportAgain(const Place& place) {
  if (quiet_ || !last_is_finding_) return false;
  const std::optional<std::string_view> at = place_.Next(place);
  return at && Repeat(*at);
}

// Unlike ReportAgain, this takes any place and works after notes or errors, as long as the last
// finding is still kept in the buffer.
bool Reporter::ReportAgainAt(std::string_view file, const Place& place) {
  return !quiet_ && finding_.start != kNoLine && Repeat(place_.Of(file, place));
}

// Writes the new place followed by all that came after the old one, ending and line feed included,
// which is why End is given nothing to add. The copy becomes the kept finding, so a long series of
// repeats stays near the buffer's end and is not dropped by a flush. The place points into the
// text of place_, which growing the buffer does not touch.
bool Reporter::Repeat(std::string_view place) {
  ++(settings_.IsError(finding_warning_) ? errors_ : warnings_);
  const std::size_t start = buffer_.size();
  const std::size_t rest = finding_.end - finding_.rest;
  // Room first: the rest is copied from the kept line, which growing the buffer moves.
  char* to = buffer_.Room(place.size() + rest);
  to = std::copy(place.begin(), place.end(), to);
  to = std::copy_n(buffer_.data() + finding_.rest, rest, to);
  buffer_.Wrote(to);
  End({}, start, start + place.size(), finding_warning_);
  return true;
}

// Counted even when quiet, though Print then writes nothing.
void Reporter::Error(std::string_view file, const Place& place, std::string_view message) {
  ++errors_;
  Print(file, place, kError, message);
}

void Reporter::Note(std::string_view file, const Place& place, std::string_view message) {
  if (quiet_) return;
  if (!SameNote(file, place, message)) {
    // The length of the name is enough here, because SameNote compares its characters with the
    // kept line itself.
    note_file_ = file.size();
    note_place_ = place;
    Print(file, place, kNote, message, true);
    return;
  }
  // A note given again and again, as to the first of a key given on every line.
  const std::size_t start = buffer_.size();
  const std::size_t length = note_.end - note_.start;
  char* to = buffer_.Room(length);
  buffer_.Wrote(std::copy_n(buffer_.data() + note_.start, length, to));
  End({}, start, start + (note_.rest - note_.start), std::nullopt, true);
}

bool Reporter::SameNote(std::string_view file, const Place& place, std::string_view message) {
  // Cheap comparisons come first, the text last. The added 1 is the line feed. A note with a byte
  // offset has more text between kind and message, so repeating it fails the length test and it is
  // printed in full.
  if (note_.start == kNoLine || file.size() != note_file_ || place.line != note_place_.line ||
      place.column != note_place_.column || place.byte != note_place_.byte ||
      note_.end - note_.rest != kNote.size() + message.size() + 1) {
    return false;
  }
  const std::string_view line(buffer_.data() + note_.start, note_.end - note_.start);
  return line.substr(0, file.size()) == file &&
         line.substr(note_.rest - note_.start + kNote.size(), message.size()) == message;
}

void Reporter::Print(std::string_view file, const Place& place, std::string_view kind,
                     std::string_view message, bool note) {
  if (quiet_) return;
  const std::size_t start = buffer_.size();
  const std::size_t rest = Begin(file, place, kind);
  buffer_ += message;
  End("\n", start, rest, std::nullopt, note);
}

// Returns where the text after the place begins, as an offset, since appending may move the
// buffer.
std::size_t Reporter::Begin(std::string_view file, const Place& place, std::string_view kind) {
  MessageText& line = buffer_;
  line += place_.Of(file, place);
  const std::size_t rest = line.size();
  line += kind;
  if (place.byte) {
    line += "at byte ";
    AppendNumber(line, *place.byte);
    line += ": ";
  }
  return rest;
}

void Reporter::End(std::string_view end, std::size_t start, std::size_t rest,
                   std::optional<Warning> warning, bool note) {
  buffer_ += end;
  ++lines_;
  const Kept line{start, rest, buffer_.size()};
  last_is_finding_ = warning.has_value();
  if (warning) {
    finding_ = line;
    finding_warning_ = *warning;
  }
  if (note) note_ = line;
  if (buffer_.size() < kFlushAt) return;
  // What comes before the lines kept goes out; they stay, unless they are far back.
  std::size_t keep = start;
  // Lines kept within 32 KiB of the end hold back the write, older ones are forgotten. With 66000
  // bytes, a finding just ended that starts at 65900 and a note at 20000, the note is dropped,
  // 65900 bytes are written, and the finding moves to offset 0.
  for (Kept* kept : {&finding_, &note_}) {
    if (kept->start == kNoLine) continue;
    if (buffer_.size() - kept->start > kFlushAt / 2) {
      kept->start = kNoLine;
    } else {
      keep = std::min(keep, kept->start);
    }
  }
  std::fwrite(buffer_.data(), 1, keep, out_);
  const std::size_t length = buffer_.size() - keep;
  std::memmove(buffer_.data(), buffer_.data() + keep, length);
  buffer_.Wrote(buffer_.data() + length);
  for (Kept* kept : {&finding_, &note_}) {
    if (kept->start == kNoLine) continue;
    kept->start -= keep;
    kept->rest -= keep;
    kept->end -= keep;
  }
  // A finding longer than 32 KiB is itself forgotten above, and then ReportAgain must not try to
  // repeat it.
  last_is_finding_ = last_is_finding_ && finding_.start != kNoLine;
}

void Reporter::Flush() {
  // Whole lines only: one that an exception cut short would run into what is then said of the
  // failure, on the same stream.
  const std::size_t whole = buffer_.view().rfind('\n') + 1;
  if (whole != 0) std::fwrite(buffer_.data(), 1, whole, out_);
  buffer_.clear();
  finding_.start = kNoLine;
  note_.start = kNoLine;
  last_is_finding_ = false;
}

bool Reporter::PlaceText::SameFile(std::string_view file) const {
  return valid_ && file_end_ == file.size() && std::string_view(text_.data(), file_end_) == file;
}

std::string_view Reporter::PlaceText::Of(std::string_view file, const Place& place) {
  if (!SameFile(file)) {
    // Room for :LINE:COLUMN after the name, each of at most 10 digits.
    text_.assign(file);
    // Two colons and twice 10 digits need 22 bytes.
    text_.resize(file.size() + 24);
    file_end_ = file.size();
    valid_ = true;
    line_ = 0;
  }
  char* const text = text_.data();
  char* const end = text + text_.size();
  if (place.line == 0) {
    line_ = 0;
    size_ = file_end_;
    return {text, size_};
  }
  if (place.line != line_) {
    char* at = text + file_end_;
    *at++ = ':';
    at = std::to_chars(at, end, place.line).ptr;
    *at++ = ':';
    column_at_ = static_cast<std::size_t>(at - text);
    line_ = place.line;
  } else if (place.column == column_ + 1) {
    CountUp();
    column_ = place.column;
    return {text, size_};
  } else if (place.column == column_) {
    return {text, size_};
  }
  size_ = static_cast<std::size_t>(std::to_chars(text + column_at_, end, place.column).ptr - text);
  column_ = place.column;
  return {text, size_};
}

// The file is not compared: the place is taken to be in the one last given to Of. On nullopt
// nothing has changed, so a call of Of can follow.
std::optional<std::string_view> Reporter::PlaceText::Next(const Place& place) {
  if (place.line == 0 || place.line != line_ || place.column != column_ + 1) return std::nullopt;
  CountUp();
  column_ = place.column;
  return std::string_view(text_.data(), size_);
}

// Adds one to the column in its decimal digits: 199 becomes 200 by turning the nines to zeros and
// raising the 1, while 99 has no digit left to raise and grows to 100.
void Reporter::PlaceText::CountUp() {
  std::size_t i = size_;
  while (i > column_at_ && text_[i - 1] == '9') text_[--i] = '0';
  if (i > column_at_) {
    ++text_[i - 1];
  } else {
    // All nines: one digit more, for which a column of 32 bits leaves room.
    text_[column_at_] = '1';
    text_[size_++] = '0';
  }
}

std::string Utf8(std::u16string_view text) {
  std::string out(platform::utf8::EncodedLength(text), '\0');
  const auto size = platform::utf8::EncodeUtf8(text, out.data(), out.size());
  // Should the encoding fail, the result is an empty string rather than a run of zero bytes.
  out.resize(size.value_or(0));
  return out;
}

void AppendUtf8(MessageText& out, std::u16string_view text) {
  const std::size_t length = platform::utf8::EncodedLength(text);
  char* at = out.Room(length);
  // Encodes straight into the buffer without a string in between; on failure nothing is added.
  out.Wrote(at + platform::utf8::EncodeUtf8(text, at, length).value_or(0));
}

std::string Quoted(std::u16string_view text) {
  MessageText out;
  AppendQuoted(out, text);
  return std::string(out.view());
}

// Puts text between single quotes with control characters made visible: a tab becomes \t and
// U+0001 becomes \x01. Two hex digits are enough, since only units below 0x20 and 0x7F get that
// far.
void AppendQuoted(MessageText& out, std::u16string_view text) {
  out += '\'';
  for (std::size_t i = 0; i < text.size();) {
    const char16_t unit = text[i];
    if (unit >= 0x20 && unit < 0x7F) {
      // A run of printable ASCII at once.
      std::size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x20 && text[end] < 0x7F) ++end;
      char* at = out.Room(end - i);
      for (; i < end; ++i) *at++ = static_cast<char>(text[i]);
      out.Wrote(at);
      continue;
    }
    if (unit >= 0x80) {
      // A run beyond ASCII at once, so that a surrogate pair in it is encoded as one character.
      std::size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x80) ++end;
      AppendUtf8(out, text.substr(i, end - i));
      i = end;
      continue;
    }
    if (unit == u'\t') {
      out += "\\t";
    } else {
      out += "\\x";
      AppendHex(out, unit, 2);
    }
    ++i;
  }
  out += '\'';
}

}  // namespace inic::tools
