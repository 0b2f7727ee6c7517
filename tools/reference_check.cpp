// CompareWithReference: a translation against the source language file it was made from.
#include <string>

#include "tools/pending_finding.h"
#include "tools/placeholders.h"
#include "tools/text_check.h"

namespace inic::tools {
namespace {

std::string Shown(const Placeholders& placeholders) {
  return placeholders.shown.empty() ? "none" : Quoted(placeholders.shown);
}

}  // namespace

void CompareWithReference(const CheckedText& translation, std::string_view name,
                          const CheckedText& reference, std::string_view referenceName,
                          Reporter& reporter) {
  std::vector<PendingFinding> findings;
  const SectionMap& ours = translation.document.Sections();
  const SectionMap& theirs = reference.document.Sections();
  const auto referenceLine = [&](std::uint32_t position) {
    return std::string(referenceName) + ":" + std::to_string(reference.PlaceOf(position).line);
  };

  for (std::uint32_t s = 0; s < theirs.Count(); ++s) {
    const auto& source = theirs.At(s);
    const std::int32_t found = ours.Find(std::u16string_view(source.key));
    if (found < 0) {
      findings.push_back({PendingFinding::kWholeFile, Warning::MissingSection,
                          "section " + Quoted(source.key) + " of " +
                              referenceLine(reference.section_first[s]) + " is missing"});
      continue;
    }
    const auto index = static_cast<std::uint32_t>(found);
    const KeyMap& keys = ours.At(index).value.keys;
    for (std::uint32_t k = 0; k < source.value.keys.Count(); ++k) {
      const auto& sourceKey = source.value.keys.At(k);
      const std::int32_t key = keys.Find(std::u16string_view(sourceKey.key));
      if (key < 0) {
        findings.push_back({translation.section_first[index], Warning::MissingKey,
                            "key " + Quoted(sourceKey.key) + " of " +
                                referenceLine(reference.ValuePosition(s, k)) +
                                " is missing from section " + Quoted(source.key)});
        continue;
      }
      const std::uint32_t at = translation.ValuePosition(index, static_cast<std::uint32_t>(key));
      const std::u16string& value = keys.At(static_cast<std::uint32_t>(key)).value;
      const Placeholders want = PlaceholdersOf(sourceKey.value);
      const Placeholders have = PlaceholdersOf(value);
      if (!have.SameAs(want)) {
        findings.push_back({at, Warning::Placeholders,
                            "placeholders of key " + Quoted(sourceKey.key) + " are " + Shown(have) +
                                ", in " + referenceLine(reference.ValuePosition(s, k)) + " " +
                                Shown(want)});
      }
      if (have.newlines != want.newlines) {
        findings.push_back({at, Warning::Newlines,
                            "key " + Quoted(sourceKey.key) + " has " +
                                std::to_string(have.newlines) + " \\n, " +
                                referenceLine(reference.ValuePosition(s, k)) + " has " +
                                std::to_string(want.newlines)});
      }
    }
  }

  for (std::uint32_t s = 0; s < ours.Count(); ++s) {
    const auto& section = ours.At(s);
    const std::int32_t found = theirs.Find(std::u16string_view(section.key));
    if (found < 0) {
      findings.push_back(
          {translation.section_first[s], Warning::ExtraSection,
           "section " + Quoted(section.key) + " is not in " + std::string(referenceName)});
      continue;
    }
    const KeyMap& sourceKeys = theirs.At(static_cast<std::uint32_t>(found)).value.keys;
    for (std::uint32_t k = 0; k < section.value.keys.Count(); ++k) {
      const auto& key = section.value.keys.At(k);
      if (sourceKeys.Find(std::u16string_view(key.key)) < 0) {
        findings.push_back({translation.key_first[s][k], Warning::ExtraKey,
                            "key " + Quoted(key.key) + " of section " + Quoted(section.key) +
                                " is not in " + std::string(referenceName)});
      }
    }
  }
  ReportInOrder(findings, name, reporter,
                [&](std::uint32_t position) { return translation.PlaceOf(position); });
}

}  // namespace inic::tools
