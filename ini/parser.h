// The pieces of the INI parser that callers and tools share: how it classifies a unit, and how it
// trims keys and values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace inic {

// The character classes of the parser.
enum class CharClass : std::uint8_t {
  Other = 0,
  OpenBracket = 1,
  CloseBracket = 2,
  EqualsSign = 3,
  LineEnd = 4
};

CharClass CharClassOf(char16_t unit);

// The units without the U+0020 at either end; a run of spaces alone trims to one space.
std::u16string TrimSpaces(const char16_t* units, std::uint32_t count);
std::u16string_view TrimmedSpaces(const char16_t* units, std::uint32_t count);

}  // namespace inic
