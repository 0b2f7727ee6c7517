/*
 * Recognises the marker line before a value's line and reports the keys that follow one.
 * AfterChangedMarker works backwards from a position in the text, without an index of lines.
 * ReportChangedKeys walks the loaded document and gathers its findings first, so that they come
 * out by position.
 */
#include <inic/tools/changed_marker.h>

#include <vector>

#include <inic/tools/pending_finding.h>

namespace inic::tools {
namespace {

bool IsLineEnd(char16_t unit) {
  return unit == u'\r' || unit == u'\n' || unit == u'\0';
}

}  // namespace

bool AfterChangedMarker(const char16_t* text, std::uint32_t position) {
  std::uint32_t start = position;
  while (start > 0 && !IsLineEnd(text[start - 1])) --start;
  if (start == 0) return false;
  // The end of the line before, past its line end.
  std::uint32_t end = start - 1;
  // CR LF is stepped over as one line end; otherwise the line before would seem empty.
  if (text[end] == u'\n' && end > 0 && text[end - 1] == u'\r') --end;
  // Only as far back as a line of the marker's length reaches.
  const std::uint32_t reach = static_cast<std::uint32_t>(kChangedMarker.size());
  // The scan may take one unit more than the marker's 13, so a longer line that ends in the marker
  // does not match.
  std::uint32_t begin = end;
  while (begin > 0 && end - begin <= reach && !IsLineEnd(text[begin - 1])) --begin;
  return std::u16string_view(text + begin, end - begin) == kChangedMarker;
}

std::uint64_t ReportChangedKeys(const CheckedText& checked, std::string_view name,
                                Reporter& reporter) {
  std::uint64_t changed = 0;
  std::vector<PendingFinding> findings;
  const SectionMap& sections = checked.document.Sections();
  for (std::uint32_t s = 0; s < sections.Count(); ++s) {
    const KeyMap& keys = sections.At(s).value.keys;
    for (std::uint32_t k = 0; k < keys.Count(); ++k) {
      const std::uint32_t at = checked.ValuePosition(s, k);
      if (!checked.AfterMarker(at)) continue;
      // Counted before the warning settings are consulted, so the total holds even when the
      // warning is off.
      ++changed;
      if (!reporter.Wanted(Warning::SourceChanged)) continue;
      // Quiet runs skip building the message and the place, but the finding still reaches the
      // reporter.
      if (reporter.quiet()) {
        reporter.Report(name, Place{}, Warning::SourceChanged, {});
        continue;
      }
      findings.push_back({at, Warning::SourceChanged,
                          "the source of key " + Quoted(keys.At(k).key) +
                              " changed, as the ;inic-changed line before it says; review its "
                              "translation, then remove that line"});
    }
  }
  ReportInOrder(findings, name, reporter,
                [&](std::uint32_t position) { return checked.PlaceOf(position); });
  return changed;
}

}  // namespace inic::tools
