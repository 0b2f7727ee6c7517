#include "tools/text_check.h"

#include <algorithm>
#include <utility>

#include "ini/parse_observer.h"
#include "ini/parser.h"
#include "ini/text_encoding.h"
#include "platform/codepage.h"
#include "tools/encoding_check.h"
#include "tools/pending_finding.h"

namespace inic::tools {
namespace {

bool IsLineEnd(char16_t unit) {
  return unit == u'\r' || unit == u'\n' || unit == u'\0';
}

// White space that a person takes for a blank but that loading keeps, since it trims U+0020 only.
bool IsOtherSpace(char16_t unit) {
  switch (unit) {
    case 0x0009:
    case 0x000B:
    case 0x000C:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return unit >= 0x2000 && unit <= 0x200A;
  }
}

void AppendSpaceName(MessageText& out, char16_t unit) {
  switch (unit) {
    case 0x0009:
      out += "a tab";
      return;
    case 0x00A0:
      out += "a no-break space (U+00A0)";
      return;
    case 0x3000:
      out += "an ideographic space (U+3000)";
      return;
    case 0xFEFF:
      out += "a zero width no-break space (U+FEFF)";
      return;
    default:
      out += "white space U+";
      AppendHex(out, unit, 4);
  }
}

// Reports the findings of a load as they arise, in the order of the file, and keeps none: the
// parse meets the lines in order, and the findings about single units that the decoding left
// are merged in before the first finding at or after them.
class FindingStream {
  static constexpr std::string_view kFirstGiven = "first given here";

 public:
  FindingStream(const CheckedText& checked, std::string_view name, Reporter& reporter,
                UnitFindings& units)
      : checked_(checked), name_(name), reporter_(reporter), units_(units) {
    more_units_ = reporter_.Wanted(UnitFindings::kWarning) && units_.Next(unit_);
  }

  // message(out) appends the text of a finding, only when it is printed; the note is "first
  // given here" at that position. A caller that knows the message to be that of the last finding
  // it added of the same warning says so with same, and when no finding came between, the line
  // is repeated rather than made.
  template <class Message>
  void Add(std::uint32_t position, Warning warning, const Message& message,
           std::optional<std::uint32_t> note = std::nullopt, bool same = false) {
    if (!reporter_.Wanted(warning)) return;
    UnitsUpTo(position);
    if (reporter_.quiet()) {
      Report(position, warning, message, note);
      return;
    }
    const bool again = same && warning == added_ && reporter_.findings() == added_after_;
    if (again && reporter_.ReportAgainAt(name_, checked_.PlaceOf(position))) {
      if (note) reporter_.Note(name_, checked_.PlaceOf(*note), kFirstGiven);
    } else {
      Report(position, warning, message, note);
    }
    added_ = warning;
    added_after_ = reporter_.findings();
  }

  // Findings about the file as a whole.
  void AddWholeFile(Warning warning, std::string_view message) {
    reporter_.Report(name_, Place{}, warning, message);
  }

  // The findings about units that come after the last finding of the parse.
  void Finish() { UnitsUpTo(PendingFinding::kWholeFile); }

 private:
  void UnitsUpTo(std::uint32_t position) {
    const auto message = [this](MessageText& out) { unit_.AppendMessage(out); };
    while (more_units_ && unit_.position <= position) {
      // The units of a run up to position; the rest of it waits for what comes between.
      const std::uint32_t last = std::min(unit_.position + (unit_.count - 1), position);
      for (std::uint32_t at = unit_.position; at <= last; ++at) {
        if (reporter_.quiet()) {
          reporter_.ReportMade(name_, Place{}, UnitFindings::kWarning, message);
          continue;
        }
        // Each after the first repeats the line of the one before, unless something was
        // printed between.
        const bool again = (at != unit_.position || continued_) && reporter_.lines() == unit_lines_;
        if (!(again && reporter_.ReportAgain(checked_.PlaceOf(at)))) {
          Report(at, UnitFindings::kWarning, message, {});
        }
        unit_lines_ = reporter_.lines();
      }
      if (last - unit_.position + 1 < unit_.count) {
        unit_.count -= last - unit_.position + 1;
        unit_.position = last + 1;
        continued_ = true;
        return;
      }
      continued_ = false;
      more_units_ = units_.Next(unit_);
    }
  }

  template <class Message>
  void Report(std::uint32_t position, Warning warning, const Message& message,
              std::optional<std::uint32_t> note) {
    // Counted the same, but with no place to find when nothing is printed.
    if (reporter_.quiet()) {
      reporter_.ReportMade(name_, Place{}, warning, message);
      return;
    }
    if (reporter_.ReportMade(name_, checked_.PlaceOf(position), warning, message) && note) {
      reporter_.Note(name_, checked_.PlaceOf(*note), kFirstGiven);
    }
  }

  const CheckedText& checked_;
  std::string_view name_;
  Reporter& reporter_;
  UnitFindings& units_;
  UnitFindings::Finding unit_;
  std::uint64_t unit_lines_ = static_cast<std::uint64_t>(-1);  // the lines after it was printed
  // The warning of the last finding added, and the count of findings after it.
  Warning added_ = Warning::InvalidBytes;
  std::uint64_t added_after_ = static_cast<std::uint64_t>(-1);
  bool continued_ = false;  // unit_ is the rest of a run whose first part was reported
  bool more_units_ = false;
};

class Observer final : public ParseObserver {
 public:
  Observer(CheckedText& checked, FindingStream* findings) : c_(checked), findings_(findings) {}

  void OnHeader(std::uint32_t open, std::uint32_t close, IniSection* section) override {
    const SectionMap& sections = c_.document.Sections();
    if (sections.Count() > c_.section_first.size()) {
      current_ = static_cast<std::int64_t>(c_.section_first.size());
      c_.section_first.push_back(open);
      c_.key_first.emplace_back();
      if (findings_ != nullptr && close == open + 1) {
        findings_->Add(open, Warning::EmptySectionName,
                       [](MessageText& out) { out += "section header with an empty name"; });
      }
      return;
    }
    current_ = sections.Find(std::u16string_view(section->name));
    if (findings_ != nullptr) {
      findings_->Add(
          open, Warning::DuplicateSection,
          [&](MessageText& out) {
            out += "section ";
            AppendQuoted(out, section->name);
            out += " given again; its keys are added to the first one, whose place is kept";
          },
          c_.section_first[static_cast<std::size_t>(current_)], current_ == repeated_section_);
      repeated_section_ = current_;
    }
  }

  void OnKey(std::uint32_t start, std::uint32_t equals, std::uint32_t end,
             IniSection* section) override {
    const char16_t* text = c_.text;
    // Findings about the key point at its first unit, past the spaces that loading trims.
    while (start + 1 < equals && text[start] == u' ') ++start;
    // The key as loading trims it.
    const std::u16string_view key = TrimmedSpaces(text + start, equals - start);
    if (section == nullptr) {
      if (findings_ != nullptr) {
        findings_->Add(start, Warning::KeysBeforeSection, [&](MessageText& out) {
          out += "key ";
          AppendQuoted(out, key);
          out += " comes before the first section header; it is dropped";
        });
      }
      return;
    }
    auto& first = c_.key_first[static_cast<std::size_t>(current_)];
    const bool added = section->keys.Count() > first.size();
    std::int32_t index = -1;
    if (added) {
      first.push_back(start);
    } else {
      index = section->keys.Find(key);
      c_.key_last[CheckedText::KeyId(static_cast<std::uint32_t>(current_),
                                     static_cast<std::uint32_t>(index))] = start;
    }
    if (findings_ == nullptr) return;
    if (!added) {
      findings_->Add(
          start, Warning::DuplicateKey,
          [&](MessageText& out) {
            out += "key ";
            AppendQuoted(out, key);
            out += " given again in section ";
            AppendQuoted(out, section->name);
            out += "; this value wins, the first place is kept";
          },
          first[static_cast<std::size_t>(index)],
          current_ == repeated_key_section_ && key == repeated_key_);
      repeated_key_section_ = current_;
      repeated_key_ = key;
    }
    if (text[start] == u';' || text[start] == u'#') {
      findings_->Add(start, Warning::CommentKey, [&](MessageText& out) {
        out += "comment line holds '=', so it is the key ";
        AppendQuoted(out, key);
        out += " in section ";
        AppendQuoted(out, section->name);
      });
    }
    Untrimmed(start, equals, [&](MessageText& out) {
      out += "key ";
      AppendQuoted(out, key);
    });
    Untrimmed(equals + 1, end, [&](MessageText& out) {
      out += "the value of key ";
      AppendQuoted(out, key);
    });
  }

  void OnUnclosedHeader(std::uint32_t open, std::uint32_t) override {
    if (findings_ == nullptr) return;
    findings_->Add(open, Warning::UnclosedHeader, [&](MessageText& out) {
      out += "section header without its closing ']' is ignored; ";
      AppendWhereKeysGo(out);
    });
  }

  void OnIgnored(std::uint32_t start, std::uint32_t end) override {
    if (findings_ == nullptr) return;
    const char16_t* text = c_.text;
    while (start < end && (text[start] == u' ' || IsOtherSpace(text[start]))) ++start;
    if (start == end || text[start] == u';' || text[start] == u'#') return;
    // A header's line and a line that began with ']' or '=' go on after those units.
    ScanLineTo(start);
    const bool atLineStart = before_blank_;
    if (text[start] == u'[' && atLineStart && start != line_start_) {
      findings_->Add(start, Warning::IndentedHeader, [&](MessageText& out) {
        out += "indented section header is not a header and is ignored; ";
        AppendWhereKeysGo(out);
      });
    } else if (atLineStart) {
      findings_->Add(start, Warning::IgnoredLine, [](MessageText& out) {
        out += "line is neither a section header nor a key line; it is ignored";
      });
    } else {
      findings_->Add(start, Warning::IgnoredLine,
                     [](MessageText& out) { out += "text after the section header is ignored"; });
    }
  }

 private:
  void AppendWhereKeysGo(MessageText& out) const {
    if (current_ < 0) {
      out += "the keys below it are dropped (no section before it)";
      return;
    }
    out += "the keys below it go to section ";
    AppendQuoted(out, c_.document.Sections().At(static_cast<std::uint32_t>(current_)).key);
  }

  // Reports white space other than U+0020 at either end of the units from..to, as trimmed;
  // what(out) names them.
  template <class What>
  void Untrimmed(std::uint32_t from, std::uint32_t to, const What& what) {
    const char16_t* text = c_.text;
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    if (from == to) return;
    const auto finding = [&](std::uint32_t at, const char* where) {
      findings_->Add(at, Warning::UntrimmedSpace, [&](MessageText& out) {
        what(out);
        out += where;
        AppendSpaceName(out, text[at]);
        out += ", which loading does not trim";
      });
    };
    if (IsOtherSpace(text[from])) finding(from, " begins with ");
    if (IsOtherSpace(text[to - 1]) && (to - 1 != from || !IsOtherSpace(text[from]))) {
      finding(to - 1, " ends with ");
    }
  }

  // Brings line_start_ and before_blank_ (whether only blanks, ']' and '=' come between the line's
  // start and position) up to position. The parse reports in the order of the text, so each unit
  // is walked once however many ignored runs its line holds.
  void ScanLineTo(std::uint32_t position) {
    for (; scanned_ < position; ++scanned_) {
      const char16_t unit = c_.text[scanned_];
      if (IsLineEnd(unit)) {
        line_start_ = scanned_ + 1;
        before_blank_ = true;
      } else if (unit != u' ' && !IsOtherSpace(unit) && unit != u']' && unit != u'=') {
        before_blank_ = false;
      }
    }
  }

  CheckedText& c_;
  FindingStream* findings_;
  std::int64_t current_ = -1;
  // The section given again last, and the key given again last and its section: what the
  // messages about them were made of.
  std::int64_t repeated_section_ = -1;
  std::int64_t repeated_key_section_ = -1;
  std::u16string_view repeated_key_;
  std::uint32_t scanned_ = 0;
  std::uint32_t line_start_ = 0;
  bool before_blank_ = true;
};

}  // namespace

namespace {

// The second unit of a surrogate pair, which is part of the character before it.
bool ContinuesPair(const char16_t* text, std::uint32_t i) {
  return i != 0 && (text[i] & 0xFC00) == 0xDC00 && (text[i - 1] & 0xFC00) == 0xD800;
}

}  // namespace

Place CheckedText::PlaceOf(std::uint32_t position) const {
  const std::uint32_t end = std::min(position, count);
  if (end < walked_.end) return PlaceBefore(end);
  Walked& w = walked_;
  for (std::uint32_t i = w.end; i < end; ++i) {
    const char16_t unit = text[i];
    if (unit == u'\n' || (unit == u'\r' && (i + 1 == count || text[i + 1] != u'\n'))) {
      ++w.line;
      w.line_start = i + 1;
      w.pairs = 0;
    } else if (i > w.line_start && ContinuesPair(text, i)) {
      ++w.pairs;
    }
  }
  w.end = end;
  return Place{w.line, end - w.line_start + 1 - w.pairs, std::nullopt};
}

Place CheckedText::PlaceBefore(std::uint32_t end) const {
  if (last_before_ && last_before_->first == end) return last_before_->second;
  if (line_starts_.empty()) {
    // One walk over the text, the first time a place is asked for: where each line starts, and
    // the pairs before each block of units, so that any column then takes a block's walk.
    line_starts_.push_back(0);
    pairs_before_.reserve(count / kBlock + 1);
    std::uint32_t pairs = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i % kBlock == 0) pairs_before_.push_back(pairs);
      const char16_t unit = text[i];
      if (unit == u'\n' || (unit == u'\r' && (i + 1 == count || text[i + 1] != u'\n'))) {
        line_starts_.push_back(i + 1);
      }
      pairs += ContinuesPair(text, i) ? 1u : 0u;
    }
    pairs_before_.push_back(pairs);
  }
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), end);
  const std::uint32_t start = *(after - 1);
  // A line's first unit starts a character even after a lone high surrogate on the line before.
  const std::uint32_t pairs = PairsBefore(end) - PairsBefore(std::min(start + 1, end));
  const std::uint32_t column = end - start + 1 - pairs;
  const Place place{static_cast<std::uint32_t>(after - line_starts_.begin()), column, std::nullopt};
  last_before_.emplace(end, place);
  return place;
}

std::uint32_t CheckedText::PairsBefore(std::uint32_t position) const {
  const std::uint32_t block = position / kBlock;
  std::uint32_t pairs = pairs_before_[block];
  for (std::uint32_t i = block * kBlock; i < position; ++i)
    pairs += ContinuesPair(text, i) ? 1u : 0u;
  return pairs;
}

void CheckText(FileBytes file, std::string_view name, Reporter* reporter, CheckedText& checked) {
  checked.file = std::move(file);
  const unsigned char* bytes = checked.file.data();
  // The caller has seen that the text is of a size inic reads.
  const auto size = static_cast<std::uint32_t>(checked.file.size);
  std::vector<PendingFinding> wholeFile;
  UnitFindings unitFindings;

  const TextEncoding encoding = EncodingOf(bytes, size);
  bool hasText = size != 0;
  if (encoding == TextEncoding::Utf16Le) {
    // The buffer is aligned for units, so the text is read in place as inic reads it.
    checked.text = reinterpret_cast<const char16_t*>(bytes + 2);
    checked.count = (size - 2) / 2;
  } else if (size != 0) {
    const bool utf8 = encoding == TextEncoding::Utf8;
    const auto* chars = reinterpret_cast<const char*>(bytes) + (utf8 ? 3 : 0);
    const std::size_t units = DecodeToUnits(
        checked.decoded, utf8 ? platform::CP_UTF8 : platform::CP_ACP, chars, size - (utf8 ? 3 : 0));
    hasText = units != 0;
    checked.text = static_cast<const char16_t*>(checked.decoded.data());
    checked.count = static_cast<std::uint32_t>(units);
  }
  if (!hasText) {
    if (reporter != nullptr) {
      reporter->Report(name, Place{}, Warning::NoSections,
                       size == 0 ? "file is empty; inic fails to open it"
                                 : "file holds no text; inic fails to open it");
    }
    return;
  }
  if (reporter == nullptr) {
    Observer observer(checked, nullptr);
    ParseObserved(checked.document, checked.text, checked.count, observer);
    return;
  }
  // A file read in the wrong encoding gets the one finding that says so, not one per line.
  const bool misread =
      CheckEncoding(bytes, size, encoding, checked.text, checked.count, wholeFile, unitFindings);
  FindingStream findings(checked, name, *reporter, unitFindings);
  for (const PendingFinding& f : wholeFile) findings.AddWholeFile(f.warning, f.message);
  Observer observer(checked, misread ? nullptr : &findings);
  ParseObserved(checked.document, checked.text, checked.count, observer);
  findings.Finish();
  if (!misread && checked.document.Sections().Count() == 0) {
    findings.AddWholeFile(Warning::NoSections,
                          "file yields no sections; inic compiles it to an empty document");
  }
}

}  // namespace inic::tools
