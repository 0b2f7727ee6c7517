// The placeholders of a value that a translation must keep: printf-style directives (%s, %d,
// %1$s; %% is a literal percent sign) and {0}-style ones, and the count of \n escapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inic::tools {

struct Placeholders {
  std::vector<std::u16string> ordered;    // printf directives without a position, in order
  std::vector<std::u16string> unordered;  // %1$s and {0}: any order, so kept sorted
  std::uint32_t newlines = 0;             // the two units \ and n

  bool SameAs(const Placeholders& other) const {
    return ordered == other.ordered && unordered == other.unordered;
  }
  // The placeholders as the message shows them, in the order of the value.
  std::u16string shown;
};

Placeholders PlaceholdersOf(std::u16string_view value);

}  // namespace inic::tools
