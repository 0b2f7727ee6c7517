/*
 * Compares a translation with its reference, and with an earlier reference if one is given.
 * ComparedFile hides whether a file is text or compiled: it gives out sections and plain position
 * numbers, which PlaceOf and Cited turn into a line or a byte offset. CompareWithReference first
 * walks the reference for what is missing or differs, then the translation for what is extra.
 * Findings are queued and printed in file order at the end, while the counts grow whether or not
 * the matching warning is on.
 */
#include "tools/reference_check.h"

#include <string>
#include <utility>

#include "tools/pending_finding.h"
#include "tools/placeholders.h"

namespace inic::tools {
namespace {

std::string Shown(const Placeholders& placeholders) {
  return placeholders.shown.empty() ? "none" : Quoted(placeholders.shown);
}

// The entries that a lookup by name finds: a compiled file may hold a name twice, or with a
// stored hash that no lookup matches.
template <class Map>
bool Found(const Map& map, std::uint32_t index) {
  // The lookup has to lead back to this very index, so an entry hidden behind another of the same
  // name is not counted or compared a second time.
  return map.Find(std::u16string_view(map.At(index).key)) == static_cast<std::int32_t>(index);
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

TranslationCounts CompareWithReference(const ComparedFile& translation,
                                       const ComparedFile& reference, const ComparedFile* previous,
                                       Reporter& reporter) {
  TranslationCounts counts;
  // Filtered as they arise, and kept only to be printed in the order of the file.
  std::vector<PendingFinding> findings;
  // The message comes as a function, so its strings are built only for a finding that will be
  // printed. A quiet run reports at once, with no place or text, just to count; findings then
  // stays empty and the call at the end has nothing to report. Otherwise counting waits for that
  // call, so a finding is counted once in either mode.
  const auto add = [&](std::uint32_t position, Warning warning, const auto& message) {
    if (!reporter.Wanted(warning)) return;
    if (reporter.quiet()) {
      reporter.Report(translation.name(), Place{}, warning, {});
    } else {
      findings.push_back({position, warning, message()});
    }
  };
  const SectionMap& ours = translation.Sections();
  const SectionMap& theirs = reference.Sections();

  for (std::uint32_t s = 0; s < theirs.Count(); ++s) {
    if (!Found(theirs, s)) continue;
    const auto& source = theirs.At(s);
    const KeyMap& sourceKeys = source.value.keys;
    const std::int32_t found = ours.Find(std::u16string_view(source.key));
    if (found < 0) {
      // Each key that a lookup finds adds 1, so a missing section raises the count by all of these
      // but gives a single finding.
      for (std::uint32_t k = 0; k < sourceKeys.Count(); ++k) counts.missing += Found(sourceKeys, k);
      // The translation has no place for a section it lacks, so the finding belongs to the whole
      // file and is sorted first.
      add(PendingFinding::kWholeFile, Warning::MissingSection, [&] {
        return "section " + Quoted(source.key) + " of " +
               reference.Cited(reference.SectionPosition(s)) + " is missing";
      });
      continue;
    }
    const auto index = static_cast<std::uint32_t>(found);
    const KeyMap& keys = ours.At(index).value.keys;
    // The same section in the previous reference, if any.
    const KeyMap* before = nullptr;
    std::int32_t previousSection = -1;
    // before stays null without a previous reference, or when that one lacks the section; no
    // source change is then looked for.
    if (previous != nullptr) {
      previousSection = previous->Sections().Find(std::u16string_view(source.key));
      if (previousSection >= 0) {
        before = &previous->Sections().At(static_cast<std::uint32_t>(previousSection)).value.keys;
      }
    }
    for (std::uint32_t k = 0; k < sourceKeys.Count(); ++k) {
      if (!Found(sourceKeys, k)) continue;
      const auto& sourceKey = sourceKeys.At(k);
      // Message parts, made only for the values that have a finding.
      const auto cited = [&] { return reference.Cited(reference.ValuePosition(s, k)); };
      const std::int32_t key = keys.Find(std::u16string_view(sourceKey.key));
      if (key < 0) {
        ++counts.missing;
        // Placed at the translation's section, as the key itself has no position there.
        add(translation.SectionPosition(index), Warning::MissingKey, [&] {
          return "key " + Quoted(sourceKey.key) + " of " + cited() + " is missing from section " +
                 Quoted(source.key);
        });
        continue;
      }
      const std::uint32_t at = translation.ValuePosition(index, static_cast<std::uint32_t>(key));
      const std::u16string& value = keys.At(static_cast<std::uint32_t>(key)).value;
      const std::u16string& want = sourceKey.value;
      const auto named = [&] { return "key " + Quoted(sourceKey.key); };

      // Comes before the early exits below, so a changed source is reported for empty and
      // untranslated values too. A key new since the previous reference is no change.
      if (before != nullptr) {
        const std::int32_t old = before->Find(std::u16string_view(sourceKey.key));
        if (old >= 0 && before->At(static_cast<std::uint32_t>(old)).value != want) {
          add(at, Warning::SourceChanged, [&] {
            return "the source of " + named() + " changed from " +
                   previous->Cited(
                       previous->ValuePosition(static_cast<std::uint32_t>(previousSection),
                                               static_cast<std::uint32_t>(old))) +
                   " to " + cited() + "; review its translation";
          });
        }
      }
      if (value == want) {
        ++counts.untranslated;
        // Two empty values count as untranslated but give no finding, since there is nothing to
        // translate.
        if (!want.empty())
          add(at, Warning::Untranslated,
              [&] { return named() + " has the same value as " + cited(); });
        continue;
      }
      // The reference has text here: two empty values were equal and left the loop above.
      if (value.empty()) {
        // Nothing more to compare in a value not yet translated.
        ++counts.empty;
        add(at, Warning::EmptyValue,
            [&] { return named() + " has an empty value; " + cited() + " has text"; });
        continue;
      }
      ++counts.translated;
      // The reference decides for both values. If it is plain text, "100 % de" in the translation
      // is not misread as holding a directive with conversion d.
      const bool printf = IsFormatString(want);
      const Placeholders wanted = PlaceholdersOf(want, printf);
      const Placeholders have = PlaceholdersOf(value, printf);
      // Formats are compared only once the arguments agree, because SameFormatAs pairs directives
      // by their place in the lists.
      if (!have.SameAs(wanted)) {
        add(at, Warning::Placeholders, [&] {
          return "placeholders of " + named() + " are " + Shown(have) + ", in " + cited() + " " +
                 Shown(wanted);
        });
      } else if (!have.SameFormatAs(wanted)) {
        add(at, Warning::PlaceholderFormat, [&] {
          return "flags, width or precision of the placeholders of " + named() +
                 " differ: " + Shown(have) + ", in " + cited() + " " + Shown(wanted);
        });
      }
      if (have.newlines != wanted.newlines) {
        add(at, Warning::Newlines, [&] {
          return named() + " has " + std::to_string(have.newlines) + " \\n, " + cited() + " has " +
                 std::to_string(wanted.newlines);
        });
      }
      const std::uint32_t markers = AcceleratorsOf(value);
      const std::uint32_t wantedMarkers = AcceleratorsOf(want);
      // Only the number of markers matters, so "&File" may become "&Datei" with another letter
      // marked.
      if (markers != wantedMarkers) {
        add(at, Warning::Accelerator, [&] {
          return named() + " has " + std::to_string(markers) + " & accelerator markers, " +
                 cited() + " has " + std::to_string(wantedMarkers);
        });
      }
    }
  }

  // The second pass looks the other way and reports just what the reference lacks; shared keys
  // were compared above and would otherwise be reported twice.
  for (std::uint32_t s = 0; s < ours.Count(); ++s) {
    if (!Found(ours, s)) continue;
    const auto& section = ours.At(s);
    const KeyMap& keys = section.value.keys;
    const std::int32_t found = theirs.Find(std::u16string_view(section.key));
    if (found < 0) {
      // As with a missing section, the keys are counted one by one under a single finding.
      for (std::uint32_t k = 0; k < keys.Count(); ++k) counts.extra += Found(keys, k);
      add(translation.SectionPosition(s), Warning::ExtraSection,
          [&] { return "section " + Quoted(section.key) + " is not in " + reference.name(); });
      continue;
    }
    const KeyMap& sourceKeys = theirs.At(static_cast<std::uint32_t>(found)).value.keys;
    for (std::uint32_t k = 0; k < keys.Count(); ++k) {
      if (!Found(keys, k)) continue;
      const auto& key = keys.At(k);
      if (sourceKeys.Find(std::u16string_view(key.key)) < 0) {
        ++counts.extra;
        add(translation.KeyPosition(s, k), Warning::ExtraKey, [&] {
          return "key " + Quoted(key.key) + " of section " + Quoted(section.key) + " is not in " +
                 reference.name();
        });
      }
    }
  }
  // Sorting here merges the findings of both passes into file order; those at one position keep
  // the order in which they were added.
  ReportInOrder(findings, translation.name(), reporter,
                [&](std::uint32_t position) { return translation.PlaceOf(position); });
  return counts;
}

}  // namespace inic::tools
