#include <inic/tools/reference_check.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <inic/platform/helper_threads.h>
#include <inic/platform/processors.h>
#include <inic/tools/pending_finding.h>
#include <inic/tools/placeholders.h>
#include <inic/tools/plural_sets.h>

namespace inic::tools {
namespace {

std::string Shown(const FormatReading& reading) {
  return reading.shown.empty() ? "none" : Quoted(reading.shown);
}

}  // namespace

// Keeps a pointer to the text, which must outlive this object. A non-null text_ is also what sends
// the methods below down their text branch.
ComparedFile::ComparedFile(const CheckedText& text, std::string name)
    : text_(&text), name_(std::move(name)) {}

ComparedFile::ComparedFile(std::unique_ptr<CRaIniFile> compiled, std::string name)
    : compiled_(std::move(compiled)), name_(std::move(name)) {
  // The records lie one after the other from the section count on, so their offsets follow from
  // the lengths of what they hold.
  const SectionMap& sections = compiled_->Sections();
  // The first record starts after 4 bytes. A section whose key and name have 3 units each takes 16
  // + 2 * 6 = 28 bytes, so its first key lies at byte 32; a key of 2 units with a value of 5 takes
  // 12 + 2 * 7 = 26, and the next record starts at 58. The sum is kept in 64 bits because a
  // compiled file may pass 4 GiB.
  std::uint64_t at = 4;
  for (std::uint32_t s = 0; s < sections.Count(); ++s) {
    const auto& section = sections.At(s);
    // Index in offsets_ of the section's own record; its keys follow directly. If section 0 has
    // two keys, they are at 1 and 2, and section 1 is at 3.
    first_record_.push_back(static_cast<std::uint32_t>(offsets_.size()));
    offsets_.push_back(at);
    at += 16 + 2 * std::uint64_t{section.key.size() + section.value.name.size()};
    for (std::uint32_t k = 0; k < section.value.keys.Count(); ++k) {
      const auto& key = section.value.keys.At(k);
      offsets_.push_back(at);
      at += 12 + 2 * std::uint64_t{key.key.size() + key.value.size()};
    }
  }
}

const SectionMap& ComparedFile::Sections() const {
  return text_ != nullptr ? text_->document.Sections() : compiled_->Sections();
}

// For a compiled file the position is an index into offsets_, not a byte offset, so it fits 32
// bits and still sorts in file order. Positions of different files cannot be compared.
std::uint32_t ComparedFile::SectionPosition(std::uint32_t s) const {
  return text_ != nullptr ? text_->section_first[s] : first_record_[s];
}

std::uint32_t ComparedFile::KeyPosition(std::uint32_t s, std::uint32_t k) const {
  return text_ != nullptr ? text_->key_first[s][k] : first_record_[s] + 1 + k;
}

// In a compiled file a value shares the position of its key's record; a text file has a place for
// the value itself.
std::uint32_t ComparedFile::ValuePosition(std::uint32_t s, std::uint32_t k) const {
  return text_ != nullptr ? text_->ValuePosition(s, k) : first_record_[s] + 1 + k;
}

Place ComparedFile::PlaceOf(std::uint32_t position) const {
  return text_ != nullptr ? text_->PlaceOf(position) : Place{0, 0, offsets_[position]};
}

// Gives "NAME:12" for text and "NAME at byte 32" for a compiled file, to name a place in another
// file inside a message.
std::string ComparedFile::Cited(std::uint32_t position) const {
  if (text_ != nullptr) return name_ + ":" + std::to_string(text_->PlaceOf(position).line);
  return name_ + " at byte " + std::to_string(offsets_[position]);
}

namespace {

// What --statistics counts a message as, worst last.
enum class Standing { translated, untranslated, empty };

// Finds names in a map in the order of its entries, as a translation keeps its source's order:
// the entry after the last one found is tried first, by its name alone, and only a name found
// elsewhere is hashed. Only where every entry is the one a lookup of its name finds.
template <class Map>
class InOrder {
 public:
  InOrder(const Map& map, bool ordered) : map_(map), ordered_(ordered) {}

  const Map& map() const { return map_; }
  std::int32_t Find(std::u16string_view name) {
    if (ordered_ && next_ < map_.Count() && std::u16string_view(map_.At(next_).key) == name) {
      return static_cast<std::int32_t>(next_++);
    }
    const std::int32_t found = map_.Find(name);
    if (found >= 0) next_ = static_cast<std::uint32_t>(found) + 1;
    return found;
  }

 private:
  const Map& map_;
  bool ordered_;
  std::uint32_t next_ = 0;
};

// What the comparison of a value looks at, from one pass over it: a value without a unit that a
// check looks for has nothing that check finds.
struct ValueMarks {
  std::uint32_t newlines = 0;
  std::uint32_t accelerators = 0;
  bool percent = false;  // c and Qt directives
  bool brace = false;    // Python's fields
};

ValueMarks MarksOf(std::u16string_view value) {
  bool backslash = false;
  bool ampersand = false;
  ValueMarks marks;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Most values hold none of the four, which 8 units at a time tell.
  for (; value.size() - i >= 8; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'\\')),
                                                   _mm_cmpeq_epi16(units, _mm_set1_epi16(u'&'))),
                                      _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'%')),
                                                   _mm_cmpeq_epi16(units, _mm_set1_epi16(u'{'))));
    if (_mm_movemask_epi8(hits) != 0) break;
  }
#endif
  for (const char16_t unit : value.substr(i)) {
    backslash |= unit == u'\\';
    ampersand |= unit == u'&';
    marks.percent |= unit == u'%';
    marks.brace |= unit == u'{';
  }
  if (backslash) marks.newlines = NewlinesOf(value);
  if (ampersand) marks.accelerators = AcceleratorsOf(value);
  return marks;
}

bool MayBeFormatString(FormatLanguage language, const ValueMarks& marks) {
  return language == FormatLanguage::python_brace ? marks.brace : marks.percent;
}

// A plural set's keys in a section, by category; -1 for a category it lacks.
using SetKeys = std::array<std::int32_t, kel::stg::plural_category_count>;

// One translation against its reference, or a part of it: the findings, gathered to be printed in
// the order of the file, and the counts.
class Comparison {
 public:
  // A part is compared on a thread of its own: its findings are only gathered, also under -q,
  // and the one about the plural rules is left to the part that Joins them.
  Comparison(const ComparedFile& translation, const ComparedFile& reference,
             const ComparedFile* previous, std::string_view locale, const FormatLanguages& formats,
             Reporter& reporter, bool part = false)
      : translation_(translation),
        reference_(reference),
        previous_(previous),
        locale_(locale),
        formats_(formats),
        reporter_(reporter),
        part_(part) {}

  // The reference's sections [begin, end) with the translation's.
  void CompareSections(std::uint32_t begin, std::uint32_t end);
  // The translation's sections [begin, end) and keys that the reference lacks.
  void FindExtras(std::uint32_t begin, std::uint32_t end);
  // Prints the findings, in the order of the file, and returns the counts.
  TranslationCounts Report();
  // Takes in a part's findings and counts, of the sections after those taken in so far.
  void Join(Comparison& part);

 private:
  void Join(PendingFinding finding);

 public:
 private:
  // The keys of the reference's section source and the translation's section ours.
  struct SectionPair {
    std::uint32_t source;
    std::uint32_t ours;
    const KeyMap& sourceKeys;
    InOrder<KeyMap> keys;
    std::optional<InOrder<KeyMap>> before;  // the same section in the previous reference
    std::int32_t previousSection;
  };

  // message() makes the text of a finding, only when it is wanted.
  template <class Message>
  void Add(std::uint32_t position, Warning warning, const Message& message);
  void CompareSection(std::uint32_t s, InOrder<SectionMap>& ours,
                      std::optional<InOrder<SectionMap>>& previous);
  void CompareKey(SectionPair& in, std::uint32_t k);
  void CompareSet(SectionPair& in, std::uint32_t other, std::u16string_view set);
  // The set's keys in the translation, by category; where the first of them begins.
  std::optional<std::uint32_t> FindSet(SectionPair& in, std::u16string_view set, SetKeys& keys);
  void ReportSetChanged(SectionPair& in, std::u16string_view set, std::uint32_t at);
  // Compares the set's forms with its source's [other]; their worst standing.
  Standing CompareForms(const SectionPair& in, std::uint32_t other, std::u16string_view set,
                        const SetKeys& keys, std::uint32_t first);
  void FindExtras(std::uint32_t s, InOrder<SectionMap>& sources);
  void FindExtraKeys(std::uint32_t s, const KeyMap& sourceKeys);
  // Reports how value differs from want, its source, cited at the reference's key.
  template <class Named, class Cited>
  Standing CompareValue(std::uint32_t at, std::u16string_view value, std::u16string_view want,
                        const Named& named, const Cited& cited);
  template <class Named, class Cited>
  void ComparePlaceholders(std::uint32_t at, std::u16string_view value, std::u16string_view want,
                           const ValueMarks& wanted, const Named& named, const Cited& cited);
  template <class Named, class Cited>
  void CompareMarks(std::uint32_t at, const ValueMarks& have, const ValueMarks& wanted,
                    const Named& named, const Cited& cited);
  void Count(Standing standing);
  // The index of key in the previous reference's section when its value there is not want, else
  // -1.
  std::int32_t Changed(SectionPair& in, std::u16string_view key, std::u16string_view want);
  // Whether key k of keys is a form of a plural set, one whose [other] keys holds: the set is
  // one message, compared and counted at its [other].
  bool InSet(const KeyMap& keys, std::uint32_t k) const;
  std::uint64_t MessagesIn(const ComparedFile& file, const KeyMap& keys) const;
  const PluralLanguage& Language();

  const ComparedFile& translation_;
  const ComparedFile& reference_;
  const ComparedFile* previous_;
  std::string_view locale_;
  const FormatLanguages& formats_;
  Reporter& reporter_;
  std::vector<PendingFinding> findings_;
  TranslationCounts counts_;
  std::optional<PluralLanguage> language_;  // made at the first plural set
  bool part_;
  // Of a part: where the finding about the plural rules would have come among its own.
  std::optional<std::size_t> language_at_;
  bool language_said_ = false;  // whether a part taken in made the plural rules
};

template <class Message>
void Comparison::Add(std::uint32_t position, Warning warning, const Message& message) {
  if (!reporter_.Wanted(warning)) return;
  if (part_ && reporter_.quiet()) {
    findings_.push_back({position, warning, {}});
  } else if (reporter_.quiet()) {
    reporter_.Report(translation_.name(), Place{}, warning, {});
  } else {
    findings_.push_back({position, warning, message()});
  }
}

void Comparison::CompareSections(std::uint32_t begin, std::uint32_t end) {
  InOrder<SectionMap> ours(translation_.Sections(), translation_.NamesFound());
  std::optional<InOrder<SectionMap>> previous;
  if (previous_ != nullptr) previous.emplace(previous_->Sections(), previous_->NamesFound());
  for (std::uint32_t s = begin; s < end; ++s) CompareSection(s, ours, previous);
}

void Comparison::FindExtras(std::uint32_t begin, std::uint32_t end) {
  InOrder<SectionMap> sources(reference_.Sections(), reference_.NamesFound());
  for (std::uint32_t s = begin; s < end; ++s) FindExtras(s, sources);
}

TranslationCounts Comparison::Report() {
  ReportInOrder(findings_, translation_.name(), reporter_,
                [&](std::uint32_t position) { return translation_.PlaceOf(position); });
  return counts_;
}

void Comparison::Join(Comparison& part) {
  counts_.translated += part.counts_.translated;
  counts_.untranslated += part.counts_.untranslated;
  counts_.empty += part.counts_.empty;
  counts_.missing += part.counts_.missing;
  counts_.extra += part.counts_.extra;
  std::size_t from = 0;
  if (part.language_ && !language_said_) {
    language_said_ = true;
    if (part.language_at_) {
      for (; from < *part.language_at_; ++from) Join(std::move(part.findings_[from]));
      Add(PendingFinding::kWholeFile, Warning::PluralLocale,
          [&] { return part.language_->unruled(); });
    }
  }
  for (; from < part.findings_.size(); ++from) Join(std::move(part.findings_[from]));
  part.findings_.clear();
}

void Comparison::Join(PendingFinding finding) {
  // As Add would have taken it.
  if (reporter_.quiet()) {
    reporter_.Report(translation_.name(), Place{}, finding.warning, {});
  } else {
    findings_.push_back(std::move(finding));
  }
}

bool Comparison::InSet(const KeyMap& keys, std::uint32_t k) const {
  const auto plural = PluralKeyOf(keys.At(k).key);
  return plural &&
         keys.Find(std::u16string_view(PluralKeyName(plural->set, plural_category::other))) >= 0;
}

std::uint64_t Comparison::MessagesIn(const ComparedFile& file, const KeyMap& keys) const {
  std::uint64_t messages = 0;
  for (std::uint32_t k = 0; k < keys.Count(); ++k) {
    const auto plural = PluralKeyOf(keys.At(k).key);
    messages +=
        file.Found(keys, k) && (!InSet(keys, k) || plural->category == plural_category::other);
  }
  return messages;
}

const PluralLanguage& Comparison::Language() {
  if (!language_) {
    language_.emplace(locale_, translation_.name());
    if (part_) {
      if (!language_->unruled().empty()) language_at_ = findings_.size();
    } else if (!language_->unruled().empty()) {
      Add(PendingFinding::kWholeFile, Warning::PluralLocale, [&] { return language_->unruled(); });
    }
  }
  return *language_;
}

void Comparison::Count(Standing standing) {
  switch (standing) {
    case Standing::translated:
      ++counts_.translated;
      break;
    case Standing::untranslated:
      ++counts_.untranslated;
      break;
    case Standing::empty:
      ++counts_.empty;
      break;
  }
}

void Comparison::CompareSection(std::uint32_t s, InOrder<SectionMap>& ours,
                                std::optional<InOrder<SectionMap>>& previous) {
  const SectionMap& theirs = reference_.Sections();
  if (!reference_.Found(theirs, s)) return;
  const auto& source = theirs.At(s);
  const KeyMap& sourceKeys = source.value.keys;
  const std::int32_t found = ours.Find(std::u16string_view(source.key));
  if (found < 0) {
    counts_.missing += MessagesIn(reference_, sourceKeys);
    Add(PendingFinding::kWholeFile, Warning::MissingSection, [&] {
      return "section " + Quoted(source.key) + " of " +
             reference_.Cited(reference_.SectionPosition(s)) + " is missing";
    });
    return;
  }
  const auto index = static_cast<std::uint32_t>(found);
  SectionPair in{
      s,
      index,
      sourceKeys,
      InOrder<KeyMap>(translation_.Sections().At(index).value.keys, translation_.NamesFound()),
      std::nullopt,
      -1};
  if (previous) {
    in.previousSection = previous->Find(std::u16string_view(source.key));
    if (in.previousSection >= 0) {
      in.before.emplace(
          previous_->Sections().At(static_cast<std::uint32_t>(in.previousSection)).value.keys,
          previous_->NamesFound());
    }
  }
  for (std::uint32_t k = 0; k < sourceKeys.Count(); ++k) {
    if (!reference_.Found(sourceKeys, k)) continue;
    const auto plural = PluralKeyOf(sourceKeys.At(k).key);
    if (!plural || !InSet(sourceKeys, k)) {
      CompareKey(in, k);
    } else if (plural->category == plural_category::other) {
      CompareSet(in, k, plural->set);
    }
  }
}

std::int32_t Comparison::Changed(SectionPair& in, std::u16string_view key,
                                 std::u16string_view want) {
  if (!in.before) return -1;
  const std::int32_t old = in.before->Find(key);
  return old >= 0 && in.before->map().At(static_cast<std::uint32_t>(old)).value != want ? old : -1;
}

void Comparison::CompareKey(SectionPair& in, std::uint32_t k) {
  const auto& sourceKey = in.sourceKeys.At(k);
  // Message parts, made only for the values that have a finding.
  const auto cited = [&] { return reference_.Cited(reference_.ValuePosition(in.source, k)); };
  const std::int32_t key = in.keys.Find(std::u16string_view(sourceKey.key));
  if (key < 0) {
    ++counts_.missing;
    Add(translation_.SectionPosition(in.ours), Warning::MissingKey, [&] {
      return "key " + Quoted(sourceKey.key) + " of " + cited() + " is missing from section " +
             Quoted(reference_.Sections().At(in.source).key);
    });
    return;
  }
  const std::uint32_t at = translation_.ValuePosition(in.ours, static_cast<std::uint32_t>(key));
  const auto named = [&] { return "key " + Quoted(sourceKey.key); };
  if (const std::int32_t old = Changed(in, sourceKey.key, sourceKey.value); old >= 0) {
    Add(at, Warning::SourceChanged, [&] {
      return "the source of " + named() + " changed from " +
             previous_->Cited(previous_->ValuePosition(
                 static_cast<std::uint32_t>(in.previousSection), static_cast<std::uint32_t>(old))) +
             " to " + cited() + "; review its translation";
    });
  }
  Count(CompareValue(at, in.keys.map().At(static_cast<std::uint32_t>(key)).value, sourceKey.value,
                     named, cited));
}

std::optional<std::uint32_t> Comparison::FindSet(SectionPair& in, std::u16string_view set,
                                                 SetKeys& keys) {
  std::optional<std::uint32_t> first;
  for (std::size_t c = 0; c < keys.size(); ++c) {
    const std::u16string name = PluralKeyName(set, static_cast<plural_category>(c));
    keys[c] = in.keys.Find(std::u16string_view(name));
    if (keys[c] < 0) continue;
    const std::uint32_t at = translation_.KeyPosition(in.ours, static_cast<std::uint32_t>(keys[c]));
    if (!first || at < *first) first = at;
  }
  return first;
}

// A set is translated as a whole, so a change to any form of its source is one to review.
void Comparison::ReportSetChanged(SectionPair& in, std::u16string_view set, std::uint32_t at) {
  for (std::size_t c = 0; c < kel::stg::plural_category_count; ++c) {
    const std::u16string name = PluralKeyName(set, static_cast<plural_category>(c));
    const std::int32_t sourceKey = in.sourceKeys.Find(std::u16string_view(name));
    if (sourceKey < 0) continue;
    const auto& want = in.sourceKeys.At(static_cast<std::uint32_t>(sourceKey)).value;
    const std::int32_t old = Changed(in, name, want);
    if (old < 0) continue;
    Add(at, Warning::SourceChanged, [&] {
      return "the source of plural set " + Quoted(set) + " changed from " +
             previous_->Cited(previous_->ValuePosition(
                 static_cast<std::uint32_t>(in.previousSection), static_cast<std::uint32_t>(old))) +
             " to " +
             reference_.Cited(
                 reference_.ValuePosition(in.source, static_cast<std::uint32_t>(sourceKey))) +
             "; review its translation";
    });
    return;
  }
}

void Comparison::CompareSet(SectionPair& in, std::uint32_t other, std::u16string_view set) {
  SetKeys keys{};
  const std::optional<std::uint32_t> first = FindSet(in, set, keys);
  if (!first) {
    ++counts_.missing;
    Add(translation_.SectionPosition(in.ours), Warning::MissingKey, [&] {
      return "plural set " + Quoted(set) + " of " +
             reference_.Cited(reference_.ValuePosition(in.source, other)) +
             " is missing from section " + Quoted(reference_.Sections().At(in.source).key);
    });
    return;
  }
  ReportSetChanged(in, set, *first);
  Count(CompareForms(in, other, set, keys, *first));
}

Standing Comparison::CompareForms(const SectionPair& in, std::uint32_t other,
                                  std::u16string_view set, const SetKeys& keys,
                                  std::uint32_t first) {
  const auto& sourceOther = in.sourceKeys.At(other);
  const auto cited = [&] { return reference_.Cited(reference_.ValuePosition(in.source, other)); };
  const auto shownSet = [&] { return "plural set " + Quoted(set); };
  const PluralLanguage& language = Language();
  Standing standing = Standing::translated;
  for (std::size_t c = 0; c < keys.size(); ++c) {
    const auto category = static_cast<plural_category>(c);
    const std::u16string name = PluralKeyName(set, category);
    if (keys[c] < 0) {
      if (!language.Requires(category)) continue;
      Add(first, Warning::PluralMissing, [&] {
        const std::string why = category == plural_category::other
                                    ? "which every language has and a missing form falls back to"
                                    : "which " + language.locale() + " uses for counts such as " +
                                          std::to_string(language.ExampleOf(category));
        return shownSet() + " lacks " + Quoted(name) + ", " + why + " (" + language.described() +
               ")";
      });
      continue;
    }
    const auto k = static_cast<std::uint32_t>(keys[c]);
    if (!language.Has(category)) {
      Add(translation_.KeyPosition(in.ours, k), Warning::PluralExtra, [&] {
        return "key " + Quoted(name) + " is of the plural category " +
               std::string(kel::stg::name_of(category)) + ", which " + language.locale() +
               " does not have (" + language.described() + ")";
      });
      continue;
    }
    const auto named = [&] { return "key " + Quoted(name); };
    standing = std::max(
        standing, CompareValue(translation_.ValuePosition(in.ours, k), in.keys.map().At(k).value,
                               sourceOther.value, named, cited));
  }
  return standing;
}

template <class Named, class Cited>
Standing Comparison::CompareValue(std::uint32_t at, std::u16string_view value,
                                  std::u16string_view want, const Named& named,
                                  const Cited& cited) {
  if (value == want) {
    if (!want.empty()) {
      Add(at, Warning::Untranslated, [&] { return named() + " has the same value as " + cited(); });
    }
    return Standing::untranslated;
  }
  if (value.empty()) {
    // Nothing more to compare in a value not yet translated.
    Add(at, Warning::EmptyValue,
        [&] { return named() + " has an empty value; " + cited() + " has text"; });
    return Standing::empty;
  }
  const ValueMarks wanted = MarksOf(want);
  ComparePlaceholders(at, value, want, wanted, named, cited);
  CompareMarks(at, MarksOf(value), wanted, named, cited);
  return Standing::translated;
}

template <class Named, class Cited>
void Comparison::ComparePlaceholders(std::uint32_t at, std::u16string_view value,
                                     std::u16string_view want, const ValueMarks& wanted,
                                     const Named& named, const Cited& cited) {
  for (std::size_t l = 0; l < kFormatLanguageCount; ++l) {
    const auto language = static_cast<FormatLanguage>(l);
    if (!formats_[l] || !MayBeFormatString(language, wanted) || !IsFormatString(language, want)) {
      continue;
    }
    const FormatReading source = ReadFormat(language, want);
    const FormatReading have = ReadFormat(language, value);
    if (const std::string why = FormatMismatch(language, source, have); !why.empty()) {
      Add(at, Warning::Placeholders, [&] {
        return "placeholders of " + named() + " are " + Shown(have) + ", in " + cited() + " " +
               Shown(source) + ": " + why;
      });
    } else if (source.invalid.empty() && !SameFormat(have, source)) {
      Add(at, Warning::PlaceholderFormat, [&] {
        return "flags, width, precision or conversion of the placeholders of " + named() +
               " differ: " + Shown(have) + ", in " + cited() + " " + Shown(source);
      });
    }
  }
}

template <class Named, class Cited>
void Comparison::CompareMarks(std::uint32_t at, const ValueMarks& have, const ValueMarks& wanted,
                              const Named& named, const Cited& cited) {
  if (have.newlines != wanted.newlines) {
    Add(at, Warning::Newlines, [&] {
      return named() + " has " + std::to_string(have.newlines) + " \\n, " + cited() + " has " +
             std::to_string(wanted.newlines);
    });
  }
  if (have.accelerators != wanted.accelerators) {
    Add(at, Warning::Accelerator, [&] {
      return named() + " has " + std::to_string(have.accelerators) + " & accelerator markers, " +
             cited() + " has " + std::to_string(wanted.accelerators);
    });
  }
}

void Comparison::FindExtras(std::uint32_t s, InOrder<SectionMap>& sources) {
  const SectionMap& ours = translation_.Sections();
  if (!translation_.Found(ours, s)) return;
  const auto& section = ours.At(s);
  const std::int32_t found = sources.Find(std::u16string_view(section.key));
  if (found < 0) {
    const KeyMap& keys = section.value.keys;
    for (std::uint32_t k = 0; k < keys.Count(); ++k) counts_.extra += translation_.Found(keys, k);
    Add(translation_.SectionPosition(s), Warning::ExtraSection,
        [&] { return "section " + Quoted(section.key) + " is not in " + reference_.name(); });
    return;
  }
  FindExtraKeys(s, reference_.Sections().At(static_cast<std::uint32_t>(found)).value.keys);
}

void Comparison::FindExtraKeys(std::uint32_t s, const KeyMap& sourceKeys) {
  const auto& section = translation_.Sections().At(s);
  const KeyMap& keys = section.value.keys;
  InOrder<KeyMap> sources(sourceKeys, reference_.NamesFound());
  for (std::uint32_t k = 0; k < keys.Count(); ++k) {
    if (!translation_.Found(keys, k)) continue;
    const auto& key = keys.At(k);
    if (sources.Find(std::u16string_view(key.key)) >= 0) continue;
    // A form of a set the reference has: its set's comparison judged it.
    const auto plural = PluralKeyOf(key.key);
    if (plural && sourceKeys.Find(std::u16string_view(
                      PluralKeyName(plural->set, plural_category::other))) >= 0) {
      continue;
    }
    ++counts_.extra;
    Add(translation_.KeyPosition(s, k), Warning::ExtraKey, [&] {
      return "key " + Quoted(key.key) + " of section " + Quoted(section.key) + " is not in " +
             reference_.name();
    });
  }
}

}  // namespace

namespace {

// Below this many keys in the two files a comparison stays on one thread.
constexpr std::uint64_t kKeysPerThread = 100'000;
constexpr unsigned kMostThreads = 8;

std::uint64_t KeysOf(const SectionMap& sections) {
  std::uint64_t keys = 0;
  for (std::uint32_t s = 0; s < sections.Count(); ++s) keys += sections.At(s).value.keys.Count();
  return keys;
}

// Cuts sections into about pieces ranges of about the same number of keys: their starts, and
// their count of sections at the end.
std::vector<std::uint32_t> Ranges(const SectionMap& sections, std::uint64_t keys,
                                  std::size_t pieces) {
  std::vector<std::uint32_t> starts{0};
  std::uint64_t taken = 0;
  for (std::uint32_t s = 0; s < sections.Count(); ++s) {
    taken += sections.At(s).value.keys.Count() + 1;
    if (taken * pieces >= (keys + sections.Count()) * starts.size() && s + 1 < sections.Count()) {
      starts.push_back(s + 1);
    }
  }
  starts.push_back(sections.Count());
  return starts;
}

}  // namespace

TranslationCounts CompareWithReference(const ComparedFile& translation,
                                       const ComparedFile& reference, const ComparedFile* previous,
                                       std::string_view locale, const FormatLanguages& formats,
                                       Reporter& reporter, unsigned threads) {
  Comparison whole(translation, reference, previous, locale, formats, reporter);
  const SectionMap& sources = reference.Sections();
  const SectionMap& ours = translation.Sections();
  const std::uint64_t sourceKeys = KeysOf(sources);
  const std::uint64_t keys = KeysOf(ours);
  if (threads == 0) {
    threads = static_cast<unsigned>(
        std::min<std::uint64_t>(std::min(platform::AvailableProcessors(), kMostThreads),
                                (sourceKeys + keys) / kKeysPerThread));
  }
  // Messages cite the references' places, which only an index of their lines gives to several
  // threads at once.
  if (threads < 2 || !reference.CitesConcurrently() ||
      (previous != nullptr && !previous->CitesConcurrently())) {
    whole.CompareSections(0, sources.Count());
    whole.FindExtras(0, ours.Count());
    return whole.Report();
  }
  // The parts, each a range of the reference's sections or of the translation's, taken by the
  // next thread free, then joined in order.
  const std::size_t pieces = std::size_t{threads} * 4;
  const std::vector<std::uint32_t> compared = Ranges(sources, sourceKeys, pieces);
  const std::vector<std::uint32_t> extras = Ranges(ours, keys, pieces);
  const std::size_t count = compared.size() - 1 + extras.size() - 1;
  std::vector<std::optional<Comparison>> parts(count);
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t p = next.fetch_add(1); p < count; p = next.fetch_add(1)) {
      try {
        Comparison& part =
            parts[p].emplace(translation, reference, previous, locale, formats, reporter, true);
        if (p + 1 < compared.size()) {
          part.CompareSections(compared[p], compared[p + 1]);
        } else {
          const std::size_t e = p - (compared.size() - 1);
          part.FindExtras(extras[e], extras[e + 1]);
        }
      } catch (...) {
        failures[p] = std::current_exception();
      }
    }
  };
  {
    const platform::HelperThreads helpers(threads, work);
    work();
  }
  for (std::size_t p = 0; p < count; ++p) {
    if (failures[p] != nullptr) std::rethrow_exception(failures[p]);
    whole.Join(*parts[p]);
    parts[p].reset();
  }
  return whole.Report();
}

}  // namespace inic::tools
