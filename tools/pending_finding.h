// Findings gathered during a load, reported afterwards in the order of the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <inic/tools/findings.h>

namespace inic::tools {

struct PendingFinding {
  // Findings about the file as a whole: before all others, or after them.
  static constexpr std::uint32_t kWholeFile = 0xFFFFFFFFu;
  static constexpr std::uint32_t kWholeFileLast = 0xFFFFFFFEu;

  std::uint32_t position;  // a text position, or kWholeFile
  Warning warning;
  std::string message;
  std::optional<std::uint32_t> note_position = std::nullopt;  // "first given here"
  std::string note = {};
};

// Reports findings sorted by position (whole-file ones first), each with its note.
template <class PlaceOf>
void ReportInOrder(std::vector<PendingFinding>& findings, std::string_view file, Reporter& reporter,
                   PlaceOf placeOf) {
  std::stable_sort(findings.begin(), findings.end(), [](const auto& a, const auto& b) {
    const auto key = [](const PendingFinding& f) {
      if (f.position == PendingFinding::kWholeFile) return std::int64_t{-1};
      if (f.position == PendingFinding::kWholeFileLast) return std::int64_t{1} << 40;
      return std::int64_t{f.position};
    };
    return key(a) < key(b);
  });
  for (const PendingFinding& f : findings) {
    const bool whole =
        f.position == PendingFinding::kWholeFile || f.position == PendingFinding::kWholeFileLast;
    const Place place = whole ? Place{} : placeOf(f.position);
    if (reporter.Report(file, place, f.warning, f.message) && f.note_position) {
      reporter.Note(file, placeOf(*f.note_position), f.note);
    }
  }
}

}  // namespace inic::tools
