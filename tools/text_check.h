// inic-check's view of an INI file: loaded exactly as inic loads it (same encodings, same locale
// rules, the same parse), with the place of every header and key line kept, and the findings
// about what the load silently dropped, merged or changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/platform/memory.h>
#include <inic/tools/file_bytes.h>
#include <inic/tools/findings.h>

namespace inic::tools {

// Where each section and key of a document was given in its text.
struct TextPlaces {
  // Per section (by index), the text position of its first header's bracket.
  std::vector<std::uint32_t> section_first;
  // Per section and key (by index), the position where its first key line begins.
  std::vector<std::vector<std::uint32_t>> key_first;
  // For a key given more than once, the position of the line whose value won.
  std::unordered_map<std::uint64_t, std::uint32_t> key_last;
  // Of a text that is not kept: where its lines after the first begin, and the positions of
  // the second units of its surrogate pairs; and the positions of the key lines after a line
  // ;inic-changed. All in increasing order.
  std::vector<std::uint32_t> line_index;
  std::vector<std::uint32_t> pair_index;
  std::vector<std::uint32_t> marked;
  static std::uint64_t KeyId(std::uint32_t section, std::uint32_t key) {
    return std::uint64_t{section} << 32 | key;
  }
  // Where the value of a key was given: its last line.
  std::uint32_t ValuePosition(std::uint32_t section, std::uint32_t key) const {
    if (key_last.empty()) return key_first[section][key];
    const auto found = key_last.find(KeyId(section, key));
    return found != key_last.end() ? found->second : key_first[section][key];
  }
};

struct CheckedText : TextPlaces {
  CRaIniFile document;
  FileBytes file;
  platform::LargeBuffer decoded;  // the text, unless it is parsed in place from file
  // Null when a text with nothing to report was parsed on threads (or in steps) and not kept;
  // its places then come from lines and pairs.
  const char16_t* text = nullptr;
  std::uint32_t count = 0;
  // Whether inic opens the file: false for one without text, which inic leaves uncompiled.
  bool opens = false;

  // The line and column at which a person sees the unit at position.
  Place PlaceOf(std::uint32_t position) const;
  // Whether the key line at position comes right after a line ;inic-changed.
  bool AfterMarker(std::uint32_t position) const;

 private:
  static constexpr std::uint32_t kBlock = 64;
  // The surrogate pairs (their second units) before position.
  std::uint32_t PairsBefore(std::uint32_t position) const;
  // A place before the last one asked for, from an index of the lines made for it.
  Place PlaceBefore(std::uint32_t end) const;

  // Findings come in the order of the text, so the place of one is walked to from the last:
  // the units up to end of the walk, the line they are on and the pairs on it so far.
  struct Walked {
    std::uint32_t end = 0;
    std::uint32_t line = 1;
    std::uint32_t line_start = 0;
    std::uint32_t pairs = 0;  // at positions line_start + 1 to end
  };
  mutable Walked walked_;
  // Notes point back, most often to one place again and again.
  mutable std::optional<std::pair<std::uint32_t, Place>> last_before_;
  mutable std::vector<std::uint32_t> line_starts_;
  mutable std::vector<std::uint32_t> pairs_before_;  // before each block of kBlock units
};

// Loads file (the bytes of a file named name) into checked and reports what it finds; with a
// null reporter it only loads. A large text is decoded and parsed on up to threads threads (0:
// as many as its size is worth), with the findings and places of a parse on one.
void CheckText(FileBytes file, std::string_view name, Reporter* reporter, CheckedText& checked,
               unsigned threads = 0);

}  // namespace inic::tools
