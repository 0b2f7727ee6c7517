// inic-dump's renderings of a compiled document: INI text, one section, statistics, and the
// contents that INI text cannot carry back to the same compiled file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <inic/ini/ini_file.h>

namespace inic::tools {

// INI text (as ToText renders it) as a file: UTF-16LE with a byte order mark, as SaveTextFile
// writes it, or UTF-8 with a byte order mark (which inic reads as UTF-8 in any locale).
std::string IniFileBytes(const std::u16string& text, bool utf8);

// Text for standard output: UTF-8 without a mark, lines ended by LF.
std::string ConsoleText(const std::u16string& text);

// Why the text of the document would not compile back to the same bytes, one line each; empty
// when it does. With utf8, also the units that UTF-8 cannot carry.
std::vector<std::string> RoundTripProblems(const SectionMap& sections, bool utf8);

// The counts of sections and keys, the bytes of text and the largest sections.
std::string Statistics(const SectionMap& sections, std::uint64_t fileBytes);

}  // namespace inic::tools
