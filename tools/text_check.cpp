#include <inic/tools/text_check.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include <inic/ini/parallel_parse.h>
#include <inic/ini/parse_observer.h>
#include <inic/ini/parser.h>
#include <inic/ini/text_encoding.h>
#include <inic/platform/codepage.h>
#include <inic/tools/changed_marker.h>
#include <inic/tools/encoding_check.h>
#include <inic/tools/pending_finding.h>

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

  // Called at every header and key line, for a parse that others can stop.
  void Poll() const {}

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

// Records where the parse of text into document put each line in places, and tells findings
// (when not null) what it finds: a FindingStream, or a FindingProbe.
template <class Findings>
class Observer final : public ParseObserver {
 public:
  Observer(CRaIniFile& document, const char16_t* text, TextPlaces& places, Findings* findings,
           bool marks = false)
      : document_(document), text_(text), c_(places), findings_(findings), marks_(marks) {}

  // The next step of a parse in steps, which begins at a line start offset units into the text
  // whose places are recorded.
  void Show(const char16_t* text, std::uint32_t offset) {
    text_ = text;
    offset_ = offset;
    scanned_ = 0;
    line_start_ = 0;
    before_blank_ = true;
  }

  void OnHeader(std::uint32_t open, std::uint32_t close, IniSection* section) override {
    if (findings_ != nullptr) findings_->Poll();
    const SectionMap& sections = document_.Sections();
    if (sections.Count() > c_.section_first.size()) {
      current_ = static_cast<std::int64_t>(c_.section_first.size());
      c_.section_first.push_back(open + offset_);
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
    if (findings_ != nullptr) findings_->Poll();
    const char16_t* text = text_;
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
      first.push_back(start + offset_);
    } else {
      index = section->keys.Find(key);
      c_.key_last[TextPlaces::KeyId(static_cast<std::uint32_t>(current_),
                                    static_cast<std::uint32_t>(index))] = start + offset_;
    }
    if (marks_ && AfterChangedMarker(text, start)) c_.marked.push_back(start + offset_);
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
    const char16_t* text = text_;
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
    AppendQuoted(out, document_.Sections().At(static_cast<std::uint32_t>(current_)).key);
  }

  // Reports white space other than U+0020 at either end of the units from..to, as trimmed;
  // what(out) names them.
  template <class What>
  void Untrimmed(std::uint32_t from, std::uint32_t to, const What& what) {
    const char16_t* text = text_;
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
      const char16_t unit = text_[scanned_];
      if (IsLineEnd(unit)) {
        line_start_ = scanned_ + 1;
        before_blank_ = true;
      } else if (unit != u' ' && !IsOtherSpace(unit) && unit != u']' && unit != u'=') {
        before_blank_ = false;
      }
    }
  }

  CRaIniFile& document_;
  const char16_t* text_;
  TextPlaces& c_;
  Findings* findings_;
  bool marks_;  // whether to record the keys after a ;inic-changed line
  std::uint32_t offset_ = 0;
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

// A parse on several threads cannot make findings in the order of the text, and most files have
// none: it only looks for one that would be reported, and stops at the first, after which the
// text is parsed again on one thread with its findings.
struct FindingSeen {};

class FindingProbe {
 public:
  FindingProbe(const Reporter& reporter, std::atomic<bool>& seen)
      : reporter_(reporter), seen_(seen) {}

  template <class Message>
  void Add(std::uint32_t, Warning warning, const Message&, std::optional<std::uint32_t> = {},
           bool = false) const {
    Seen(warning);
  }
  void Seen(Warning warning) const {
    if (!reporter_.Wanted(warning)) return;
    seen_.store(true, std::memory_order_relaxed);
    throw FindingSeen{};
  }
  void Poll() const {
    if (seen_.load(std::memory_order_relaxed)) throw FindingSeen{};
  }

 private:
  const Reporter& reporter_;
  std::atomic<bool>& seen_;
};

// The places of a parse in pieces: each piece records its own, counted from where it begins,
// and they join checked's as the piece joins the document, as one observed parse would have
// recorded them. With a probe, a finding that parse would have made ends it with FindingSeen.
class PlacesInPieces final : public PieceObservers {
 public:
  // With indexed, the text is parsed in steps and not kept: the lines and pairs that places
  // need are indexed as the steps go, and the keys after a ;inic-changed line are recorded.
  PlacesInPieces(CheckedText& checked, const Reporter* probe, bool indexed)
      : checked_(checked), reporter_(probe), indexed_(indexed) {}

  void Start(std::size_t pieces) override { pieces_ = std::vector<Piece>(pieces); }

  ParseObserver& Of(std::size_t k, CRaIniFile& document) override {
    Piece& piece = pieces_[k];
    if (reporter_ != nullptr) piece.probe.emplace(*reporter_, seen_);
    return piece.observer.emplace(document, nullptr, k == 0 ? checked_ : piece.places,
                                  piece.probe ? &*piece.probe : nullptr, indexed_);
  }

  void Stepped(std::size_t k, const char16_t* text, std::size_t units,
               std::size_t offset) override {
    Piece& piece = pieces_[k];
    const auto at = static_cast<std::uint32_t>(offset);
    piece.observer->Show(text, at);
    if (!indexed_) return;
    TextPlaces& places = k == 0 ? checked_ : piece.places;
    // Bytes the decoding replaced are findings of their own, which a parse of the whole text
    // places among the others.
    if (piece.probe && std::find(text, text + units, u'\uFFFD') != text + units) {
      piece.probe->Seen(Warning::InvalidBytes);
    }
    IndexLines(text, static_cast<std::uint32_t>(units), at, places);
  }

  void Merging(std::size_t k, std::size_t unit, const CRaIniFile& document,
               const CRaIniFile& part) override {
    Piece& piece = pieces_[k];
    TextPlaces& from = piece.places;
    const auto begin = static_cast<std::uint32_t>(unit);
    for (const std::uint32_t line : from.line_index) checked_.line_index.push_back(line + begin);
    for (const std::uint32_t pair : from.pair_index) checked_.pair_index.push_back(pair + begin);
    for (const std::uint32_t mark : from.marked) checked_.marked.push_back(mark + begin);
    const SectionMap& sections = part.Sections();
    const SectionMap& merged = document.Sections();
    // Per section of the piece, its index in the document, and whether it is new there.
    std::vector<std::uint32_t> index(sections.Count());
    std::vector<char> added(sections.Count());
    std::uint32_t next = merged.Count();
    for (std::uint32_t s = 0; s < sections.Count(); ++s) {
      const std::int32_t found = merged.Find(std::u16string_view(sections.At(s).key));
      if (found < 0) {
        index[s] = next++;
        added[s] = 1;
        checked_.section_first.push_back(from.section_first[s] + begin);
        std::vector<std::uint32_t>& keys = from.key_first[s];
        for (std::uint32_t& at : keys) at += begin;
        checked_.key_first.push_back(std::move(keys));
        continue;
      }
      if (piece.probe) piece.probe->Seen(Warning::DuplicateSection);
      index[s] = static_cast<std::uint32_t>(found);
      JoinKeys(index[s], merged.At(index[s]).value.keys, from, s, sections.At(s).value.keys, begin,
               piece.probe ? &*piece.probe : nullptr);
    }
    for (const auto& [id, at] : from.key_last) {
      const auto s = static_cast<std::uint32_t>(id >> 32);
      if (added[s] != 0) {
        checked_.key_last[TextPlaces::KeyId(index[s], static_cast<std::uint32_t>(id))] = at + begin;
      }
    }
    piece.observer.reset();
    piece.places = TextPlaces();
  }

 private:
  // The keys of section s of a piece that begins at begin, into section into of the document,
  // whose keys the piece's join key by key.
  void JoinKeys(std::uint32_t into, const KeyMap& have, const TextPlaces& from, std::uint32_t s,
                const KeyMap& keys, std::uint32_t begin, const FindingProbe* probe) {
    std::vector<std::uint32_t>& first = checked_.key_first[into];
    auto next = static_cast<std::uint32_t>(first.size());
    for (std::uint32_t k = 0; k < keys.Count(); ++k) {
      const std::int32_t found = have.Find(std::u16string_view(keys.At(k).key));
      const std::uint32_t last = from.ValuePosition(s, k) + begin;
      if (found < 0) {
        first.push_back(from.key_first[s][k] + begin);
        if (from.key_last.contains(TextPlaces::KeyId(s, k))) {
          checked_.key_last[TextPlaces::KeyId(into, next)] = last;
        }
        ++next;
        continue;
      }
      if (probe != nullptr) probe->Seen(Warning::DuplicateKey);
      checked_.key_last[TextPlaces::KeyId(into, static_cast<std::uint32_t>(found))] = last;
    }
  }

  // Where the lines after the first begin, and the second units of surrogate pairs, in units
  // of text that begin offset units into the whole.
  static void IndexLines(const char16_t* text, std::uint32_t units, std::uint32_t offset,
                         TextPlaces& places) {
    for (std::uint32_t i = 0; i < units; ++i) {
      const char16_t unit = text[i];
      if (unit == u'\n' || (unit == u'\r' && (i + 1 == units || text[i + 1] != u'\n'))) {
        places.line_index.push_back(offset + i + 1);
      } else if (i != 0 && (unit & 0xFC00) == 0xDC00 && (text[i - 1] & 0xFC00) == 0xD800) {
        places.pair_index.push_back(offset + i);
      }
    }
  }

  struct Piece {
    TextPlaces places;  // those of every piece but the first, which records into checked_'s
    std::optional<FindingProbe> probe;
    std::optional<Observer<FindingProbe>> observer;
  };
  CheckedText& checked_;
  const Reporter* reporter_;
  bool indexed_;
  std::atomic<bool> seen_{false};
  std::vector<Piece> pieces_;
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
  if (text == nullptr) {
    const auto after = std::upper_bound(line_index.begin(), line_index.end(), end);
    const std::uint32_t start = after == line_index.begin() ? 0 : *(after - 1);
    // A line's first unit starts a character even after a lone high surrogate on the line before.
    const auto pairs_on_line = std::lower_bound(pair_index.begin(), pair_index.end(), end) -
                               std::upper_bound(pair_index.begin(), pair_index.end(), start);
    return Place{static_cast<std::uint32_t>(after - line_index.begin()) + 1,
                 end - start + 1 - static_cast<std::uint32_t>(pairs_on_line), std::nullopt};
  }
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

bool CheckedText::AfterMarker(std::uint32_t position) const {
  if (text != nullptr) return AfterChangedMarker(text, position);
  return std::binary_search(marked.begin(), marked.end(), position);
}

std::uint32_t CheckedText::PairsBefore(std::uint32_t position) const {
  const std::uint32_t block = position / kBlock;
  std::uint32_t pairs = pairs_before_[block];
  for (std::uint32_t i = block * kBlock; i < position; ++i)
    pairs += ContinuesPair(text, i) ? 1u : 0u;
  return pairs;
}

namespace {

// What a parse on threads that met a finding leaves, cleared for the parse on one thread.
void ForgetParse(CheckedText& checked) {
  checked.document.Clear();
  checked.section_first.clear();
  checked.key_first.clear();
  checked.key_last.clear();
  checked.line_index.clear();
  checked.pair_index.clear();
  checked.marked.clear();
}

// Parses checked's text into its document on up to threads threads, recording its places and an
// index of its lines, so that the text is no longer needed and places may be asked for on several
// threads at once. With a probe, false (and nothing parsed) when the parse finds what probe would
// report.
bool ParsePlaces(CheckedText& checked, const Reporter* probe, unsigned threads) {
  try {
    PlacesInPieces places(checked, probe, true);
    ParseObservedInPieces(checked.document, checked.text, checked.count, threads, places);
    checked.text = nullptr;
    return true;
  } catch (const FindingSeen&) {
    ForgetParse(checked);
    return false;
  }
}

// Gives back the text of a parse that indexed its lines, once nothing points into it.
void ReleaseIndexedText(CheckedText& checked) {
  if (checked.text != nullptr) return;
  checked.file = FileBytes();
  checked.decoded = platform::LargeBuffer();
}

// Decodes and parses checked's UTF-8 text in steps on up to threads threads, as the compile does,
// keeping the document, its places and an index of the lines but not the text. With a probe,
// false (and nothing parsed) when the parse or the decoding finds what probe would report, as
// its findings need the whole text; else the file's bytes are given back as they are decoded.
bool ParseInSteps(CheckedText& checked, const Reporter* probe, unsigned threads) {
  const auto* bytes = reinterpret_cast<const char*>(checked.file.data()) + 3;
  const auto size = static_cast<std::uint32_t>(checked.file.size - 3);
  try {
    PlacesInPieces places(checked, probe, true);
    checked.count = static_cast<std::uint32_t>(
        DecodeUtf8AndParseObservedInPieces(checked.document, bytes, size, threads, places,
                                           probe == nullptr ? &checked.file.buffer : nullptr));
    checked.file = FileBytes();
    return true;
  } catch (const FindingSeen&) {
    ForgetParse(checked);
    return false;
  }
}

}  // namespace

void CheckText(FileBytes file, std::string_view name, Reporter* reporter, CheckedText& checked,
               unsigned threads) {
  checked.file = std::move(file);
  const unsigned char* bytes = checked.file.data();
  // The caller has seen that the text is of a size inic reads.
  const auto size = static_cast<std::uint32_t>(checked.file.size);
  std::vector<PendingFinding> wholeFile;
  UnitFindings unitFindings;

  const TextEncoding encoding = EncodingOf(bytes, size);
  bool hasText = size != 0;
  if (threads == 0) threads = ParseThreadsFor(size);
  // Where nothing is reported the text is never needed whole, whatever its size; a file checked
  // on one thread would be parsed again at its first finding.
  if (encoding == TextEncoding::Utf8 && (threads > 1 || reporter == nullptr) &&
      ParseInSteps(checked, reporter, threads)) {
    checked.opens = checked.count != 0;
    if (reporter != nullptr && checked.document.Sections().Count() == 0) {
      reporter->Report(name, Place{}, Warning::NoSections,
                       "file yields no sections; inic compiles it to an empty document");
    }
    return;
  }
  if (encoding == TextEncoding::Utf16Le) {
    // The buffer is aligned for units, so the text is read in place as inic reads it.
    checked.text = reinterpret_cast<const char16_t*>(bytes + 2);
    checked.count = (size - 2) / 2;
  } else if (size != 0) {
    const bool utf8 = encoding == TextEncoding::Utf8;
    const auto* chars = reinterpret_cast<const char*>(bytes) + (utf8 ? 3 : 0);
    const std::uint32_t length = size - (utf8 ? 3 : 0);
    const std::size_t units =
        utf8 && threads > 1
            ? DecodeUtf8InPieces(checked.decoded, chars, length, threads)
            : DecodeToUnits(checked.decoded, utf8 ? platform::CP_UTF8 : platform::CP_ACP, chars,
                            length);
    hasText = units != 0;
    checked.text = static_cast<const char16_t*>(checked.decoded.data());
    checked.count = static_cast<std::uint32_t>(units);
  }
  checked.opens = hasText;
  if (!hasText) {
    if (reporter != nullptr) {
      reporter->Report(name, Place{}, Warning::NoSections,
                       size == 0 ? "file is empty; inic fails to open it"
                                 : "file holds no text; inic fails to open it");
    }
    return;
  }
  if (reporter == nullptr) {
    ParsePlaces(checked, nullptr, threads);
    ReleaseIndexedText(checked);
    return;
  }
  // A file read in the wrong encoding gets the one finding that says so, not one per line.
  const bool misread =
      CheckEncoding(bytes, size, encoding, checked.text, checked.count, wholeFile, unitFindings);
  FindingStream findings(checked, name, *reporter, unitFindings);
  for (const PendingFinding& f : wholeFile) findings.AddWholeFile(f.warning, f.message);
  if (misread) {
    ParsePlaces(checked, nullptr, threads);
  } else if (threads == 1 || !ParsePlaces(checked, reporter, threads)) {
    Observer<FindingStream> observer(checked.document, checked.text, checked, &findings);
    ParseObserved(checked.document, checked.text, checked.count, observer);
  }
  findings.Finish();
  // The findings about single units point into the file's bytes until they are reported.
  ReleaseIndexedText(checked);
  if (!misread && checked.document.Sections().Count() == 0) {
    findings.AddWholeFile(Warning::NoSections,
                          "file yields no sections; inic compiles it to an empty document");
  }
}

}  // namespace inic::tools
