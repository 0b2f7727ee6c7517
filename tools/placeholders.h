// What a translation must keep of a value: its printf-style directives (%s, %d, %1$s; %% is a
// literal percent sign), read only in values that are format strings, its {0}-style
// placeholders, its count of \n escapes and its count of & accelerator markers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inic::tools {

// One printf directive, split as printf reads it.
struct Directive {
  std::u16string text;    // all of it, as the value holds it
  std::uint32_t index;    // the n of %n$, or the place among the directives without one (from 1)
  std::u16string format;  // flags, width and precision
  std::u16string length;  // the length modifier: hh, l, ll, I64 ...
  char16_t conversion;    // d, s, ...

  // The same argument read the same way; flags, width and precision aside.
  bool SameArgumentAs(const Directive& other) const {
    return index == other.index && length == other.length && conversion == other.conversion;
  }
};

struct Placeholders {
  std::vector<Directive> ordered;      // without a position, in order
  std::vector<Directive> positional;   // %n$: any order, so kept sorted by n
  std::vector<std::u16string> braces;  // {0}: any order, so kept sorted
  std::uint32_t newlines = 0;          // \n escapes
  std::u16string shown;  // the placeholders as the message shows them, in the order of the value

  bool SameAs(const Placeholders& other) const;
  // Whether flags, width and precision agree too; meaningful once SameAs holds.
  bool SameFormatAs(const Placeholders& other) const;
};

// Whether value reads as a printf format: it holds %% or a directive that no plain text
// resembles (one without the space flag, which "100% sure" would give).
bool IsFormatString(std::u16string_view value);

// The placeholders of value; printf directives only when printf is set.
Placeholders PlaceholdersOf(std::u16string_view value, bool printf);

// The number of accelerator markers: an & before any character but another & (&& is a literal
// ampersand, an & at the end none).
std::uint32_t AcceleratorsOf(std::u16string_view value);

}  // namespace inic::tools
