// The printf directive as inic reads it in a value, for inic-check's comparison of placeholders
// and inic::strings' formatting alike: %[n$][flags][width][.precision][length]conversion. It
// reads what C and the common platforms' printf accept (the ' flag, the L, q, I, I32 and I64
// lengths, the C, S, p and n conversions) so that a translation keeps them too; what formatting
// then accepts of it is the formatter's choice. Over any character type: the tools read UTF-16
// values, the formatter UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace inic {

// One directive, by its parts' positions in the text it was read from.
struct PrintfDirective {
  std::size_t start = 0;       // the '%'
  std::size_t flags = 0;       // after n$: the flags, then the width and the precision
  std::size_t width = 0;       // after the flags: digits, '*' or nothing
  std::size_t precision = 0;   // the '.', or length when there is none
  std::size_t length = 0;      // the length modifier, up to the conversion
  std::size_t conversion = 0;  // the conversion letter; the directive ends after it
  std::uint32_t index = 0;     // the n of %n$, 0 without one; from 100000 on, only "large"

  std::size_t end() const { return conversion + 1; }
  bool has_precision() const { return precision != length; }
};

namespace printf_grammar {

template <class Char>
constexpr bool IsDigit(Char unit) {
  return unit >= Char('0') && unit <= Char('9');
}

// - + space # 0 '
template <class Char>
constexpr bool IsFlag(Char unit) {
  switch (unit) {
    case Char('-'):
    case Char('+'):
    case Char(' '):
    case Char('#'):
    case Char('0'):
    case Char('\''):
      return true;
    default:
      return false;
  }
}

// d i o u x X e E f F g G a A c C s S p n
template <class Char>
constexpr bool IsConversion(Char unit) {
  switch (unit) {
    case Char('d'):
    case Char('i'):
    case Char('o'):
    case Char('u'):
    case Char('x'):
    case Char('X'):
    case Char('e'):
    case Char('E'):
    case Char('f'):
    case Char('F'):
    case Char('g'):
    case Char('G'):
    case Char('a'):
    case Char('A'):
    case Char('c'):
    case Char('C'):
    case Char('s'):
    case Char('S'):
    case Char('p'):
    case Char('n'):
      return true;
    default:
      return false;
  }
}

template <class Char>
constexpr std::size_t SkipDigits(std::basic_string_view<Char> text, std::size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

// The units of the length modifier at text[at]: hh, h, ll, l, I64, I32, I, L, q, j, z, t; the
// longest that matches.
template <class Char>
constexpr std::size_t LengthAt(std::basic_string_view<Char> text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto next_is = [&](std::size_t offset, char c) {
    return at + offset < text.size() && text[at + offset] == Char(c);
  };
  switch (text[at]) {
    case Char('h'):
      return next_is(1, 'h') ? 2 : 1;
    case Char('l'):
      return next_is(1, 'l') ? 2 : 1;
    case Char('I'):
      return (next_is(1, '6') && next_is(2, '4')) || (next_is(1, '3') && next_is(2, '2')) ? 3 : 1;
    case Char('L'):
    case Char('q'):
    case Char('j'):
    case Char('z'):
    case Char('t'):
      return 1;
    default:
      return 0;
  }
}

}  // namespace printf_grammar

// The decimal number of the digits in [from, to), growing only while below 100000: a count that
// large says all that matters of it.
template <class Char>
constexpr std::uint32_t PrintfNumber(std::basic_string_view<Char> text, std::size_t from,
                                     std::size_t to) {
  std::uint32_t value = 0;
  for (std::size_t i = from; i < to && value < 100000; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(text[i] - Char('0'));
  }
  return value;
}

// The directive that starts at the '%' at start, or none when what follows is no directive (a
// "%%" is none either: the caller reads it as a percent sign first).
template <class Char>
constexpr std::optional<PrintfDirective> PrintfDirectiveAt(std::basic_string_view<Char> text,
                                                           std::size_t start) {
  using namespace printf_grammar;
  PrintfDirective directive;
  directive.start = start;
  std::size_t at = start + 1;
  const std::size_t digits = SkipDigits(text, at);
  if (digits > at && digits < text.size() && text[digits] == Char('$')) {
    directive.index = PrintfNumber(text, at, digits);
    if (directive.index == 0) return std::nullopt;
    at = digits + 1;
  }
  directive.flags = at;
  while (at < text.size() && IsFlag(text[at])) ++at;
  directive.width = at;
  if (at < text.size() && text[at] == Char('*')) {
    ++at;
  } else {
    at = SkipDigits(text, at);
  }
  directive.precision = at;
  if (at < text.size() && text[at] == Char('.')) {
    ++at;
    if (at < text.size() && text[at] == Char('*')) {
      ++at;
    } else {
      at = SkipDigits(text, at);
    }
  }
  directive.length = at;
  at += LengthAt(text, at);
  if (at == text.size() || !IsConversion(text[at])) return std::nullopt;
  directive.conversion = at;
  return directive;
}

}  // namespace inic
