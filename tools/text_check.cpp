#include "tools/text_check.h"

#include <algorithm>
#include <cstdio>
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

std::string SpaceName(char16_t unit) {
  switch (unit) {
    case 0x0009:
      return "a tab";
    case 0x00A0:
      return "a no-break space (U+00A0)";
    case 0x3000:
      return "an ideographic space (U+3000)";
    case 0xFEFF:
      return "a zero width no-break space (U+FEFF)";
    default: {
      char text[40];
      std::snprintf(text, sizeof text, "white space U+%04X", static_cast<unsigned>(unit));
      return text;
    }
  }
}

class Observer final : public ParseObserver {
 public:
  Observer(CheckedText& checked, std::vector<PendingFinding>* findings)
      : c_(checked), findings_(findings) {}

  void OnHeader(std::uint32_t open, std::uint32_t close, IniSection* section) override {
    const SectionMap& sections = c_.document.Sections();
    if (sections.Count() > c_.section_first.size()) {
      current_ = static_cast<std::int64_t>(c_.section_first.size());
      c_.section_first.push_back(open);
      c_.key_first.emplace_back();
      if (findings_ != nullptr && close == open + 1) {
        Add(open, Warning::EmptySectionName, "section header with an empty name");
      }
      return;
    }
    current_ = sections.Find(std::u16string_view(section->name));
    if (findings_ != nullptr) {
      Add(open, Warning::DuplicateSection,
          "section " + Quoted(section->name) +
              " given again; its keys are added to the first one, whose place is kept",
          c_.section_first[static_cast<std::size_t>(current_)], "first given here");
    }
  }

  void OnKey(std::uint32_t start, std::uint32_t equals, std::uint32_t end,
             IniSection* section) override {
    const char16_t* text = c_.text;
    // Findings about the key point at its first unit, past the spaces that loading trims.
    while (start + 1 < equals && text[start] == u' ') ++start;
    if (section == nullptr) {
      if (findings_ != nullptr) {
        Add(start, Warning::KeysBeforeSection,
            "key " + Quoted(Trimmed(start, equals)) +
                " comes before the first section header; it is dropped");
      }
      return;
    }
    auto& first = c_.key_first[static_cast<std::size_t>(current_)];
    const bool added = section->keys.Count() > first.size();
    // The key's text is made only for the few lines that need it.
    const auto key = [&] { return Trimmed(start, equals); };
    std::int32_t index = -1;
    if (added) {
      first.push_back(start);
    } else {
      index = section->keys.Find(std::u16string_view(key()));
      c_.key_last[CheckedText::KeyId(static_cast<std::uint32_t>(current_),
                                     static_cast<std::uint32_t>(index))] = start;
    }
    if (findings_ == nullptr) return;
    if (!added) {
      Add(start, Warning::DuplicateKey,
          "key " + Quoted(key()) + " given again in section " + Quoted(section->name) +
              "; this value wins, the first place is kept",
          first[static_cast<std::size_t>(index)], "first given here");
    }
    if (text[start] == u';' || text[start] == u'#') {
      Add(start, Warning::CommentKey,
          "comment line holds '=', so it is the key " + Quoted(key()) + " in section " +
              Quoted(section->name));
    }
    Untrimmed(start, equals, [&] { return "key " + Quoted(key()); });
    Untrimmed(equals + 1, end, [&] { return "the value of key " + Quoted(key()); });
  }

  void OnUnclosedHeader(std::uint32_t open, std::uint32_t) override {
    if (findings_ == nullptr) return;
    Add(open, Warning::UnclosedHeader,
        "section header without its closing ']' is ignored; " + WhereKeysGo());
  }

  void OnIgnored(std::uint32_t start, std::uint32_t end) override {
    if (findings_ == nullptr) return;
    const char16_t* text = c_.text;
    while (start < end && (text[start] == u' ' || IsOtherSpace(text[start]))) ++start;
    if (start == end || text[start] == u';' || text[start] == u'#') return;
    // A header's line and a line that began with ']' or '=' go on after those units.
    std::uint32_t lineStart = start;
    while (lineStart > 0 && !IsLineEnd(text[lineStart - 1])) --lineStart;
    bool atLineStart = true;
    for (std::uint32_t i = lineStart; i < start; ++i) {
      const char16_t unit = text[i];
      if (unit != u' ' && !IsOtherSpace(unit) && unit != u']' && unit != u'=') atLineStart = false;
    }
    if (text[start] == u'[' && atLineStart && start != lineStart) {
      Add(start, Warning::IndentedHeader,
          "indented section header is not a header and is ignored; " + WhereKeysGo());
    } else if (atLineStart) {
      Add(start, Warning::IgnoredLine,
          "line is neither a section header nor a key line; it is ignored");
    } else {
      Add(start, Warning::IgnoredLine, "text after the section header is ignored");
    }
  }

 private:
  std::u16string Trimmed(std::uint32_t from, std::uint32_t to) const {
    return TrimSpaces(c_.text + from, to - from);
  }

  std::string WhereKeysGo() const {
    if (current_ < 0) return "the keys below it are dropped (no section before it)";
    return "the keys below it go to section " +
           Quoted(c_.document.Sections().At(static_cast<std::uint32_t>(current_)).key);
  }

  // Reports white space other than U+0020 at either end of the units from..to, as trimmed.
  template <class What>
  void Untrimmed(std::uint32_t from, std::uint32_t to, What what) {
    const char16_t* text = c_.text;
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    if (from == to) return;
    if (IsOtherSpace(text[from])) {
      Add(from, Warning::UntrimmedSpace,
          what() + " begins with " + SpaceName(text[from]) + ", which loading does not trim");
    }
    if (IsOtherSpace(text[to - 1]) && (to - 1 != from || !IsOtherSpace(text[from]))) {
      Add(to - 1, Warning::UntrimmedSpace,
          what() + " ends with " + SpaceName(text[to - 1]) + ", which loading does not trim");
    }
  }

  void Add(std::uint32_t position, Warning warning, std::string message,
           std::optional<std::uint32_t> notePosition = std::nullopt, std::string note = {}) {
    findings_->push_back({position, warning, std::move(message), notePosition, std::move(note)});
  }

  CheckedText& c_;
  std::vector<PendingFinding>* findings_;
  std::int64_t current_ = -1;
};

}  // namespace

Place CheckedText::PlaceOf(std::uint32_t position) const {
  if (line_starts_.empty()) {
    line_starts_.push_back(0);
    for (std::uint32_t i = 0; i < count; ++i) {
      const char16_t unit = text[i];
      if (unit == u'\n' || (unit == u'\r' && (i + 1 == count || text[i + 1] != u'\n'))) {
        line_starts_.push_back(i + 1);
      }
    }
  }
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  const std::uint32_t start = *(after - 1);
  std::uint32_t column = 1;
  std::uint32_t from = start;
  // Findings come in the order of the file: a later place on the same line counts on from the
  // one before, so a long line with many findings is not walked once for each.
  if (last_ && last_->start == start && last_->position <= position) {
    from = last_->position;
    column = last_->column;
  }
  for (std::uint32_t i = from; i < position && i < count; ++i) {
    // The second unit of a surrogate pair is part of the same character.
    if ((text[i] & 0xFC00) != 0xDC00 || i == start || (text[i - 1] & 0xFC00) != 0xD800) ++column;
  }
  last_ = Counted{start, position, column};
  return Place{static_cast<std::uint32_t>(after - line_starts_.begin()), column, std::nullopt};
}

void CheckText(FileBytes file, std::string_view name, Reporter* reporter, CheckedText& checked) {
  checked.file = std::move(file);
  const unsigned char* bytes = checked.file.data();
  const std::uint32_t size = checked.file.size;
  std::vector<PendingFinding> findings;
  std::vector<PendingFinding>* collect = reporter != nullptr ? &findings : nullptr;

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
    if (collect != nullptr) {
      collect->push_back({PendingFinding::kWholeFile, Warning::NoSections,
                          size == 0 ? "file is empty; inic fails to open it"
                                    : "file holds no text; inic fails to open it"});
    }
  } else {
    // A file read in the wrong encoding gets the one finding that says so, not one per line.
    if (collect != nullptr &&
        CheckEncoding(bytes, size, encoding, checked.text, checked.count, findings)) {
      collect = nullptr;
    }
    Observer observer(checked, collect);
    ParseObserved(checked.document, checked.text, checked.count, observer);
    if (collect != nullptr && checked.document.Sections().Count() == 0) {
      collect->push_back({PendingFinding::kWholeFileLast, Warning::NoSections,
                          "file yields no sections; inic compiles it to an empty document"});
    }
  }
  if (reporter != nullptr) {
    ReportInOrder(findings, name, *reporter,
                  [&](std::uint32_t position) { return checked.PlaceOf(position); });
  }
}

}  // namespace inic::tools
