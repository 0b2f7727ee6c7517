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

constexpr std::string_view kFlags = "-+ #0'";
constexpr std::string_view kConversions = "diouxXeEfFgGaAcCsSpn";
// Longest first, so that hh is not read as h.
constexpr std::string_view kLengths[] = {"hh", "ll", "I64", "I32", "h", "l",
                                         "L",  "q",  "j",   "z",   "t", "I"};

template <class Char>
constexpr bool IsDigit(Char unit) {
  return unit >= Char('0') && unit <= Char('9');
}

template <class Char>
constexpr bool IsOneOf(Char unit, std::string_view set) {
  for (const char c : set) {
    if (unit == static_cast<Char>(c)) return true;
  }
  return false;
}

template <class Char>
constexpr std::size_t SkipDigits(std::basic_string_view<Char> text, std::size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

template <class Char>
constexpr bool StartsLength(Char unit) {
  for (const std::string_view length : kLengths) {
    if (unit == static_cast<Char>(length[0])) return true;
  }
  return false;
}

template <class Char>
constexpr bool HasAt(std::basic_string_view<Char> text, std::size_t at, std::string_view ascii) {
  if (text.size() - at < ascii.size()) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (text[at + i] != static_cast<Char>(ascii[i])) return false;
  }
  return true;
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
  while (at < text.size() && IsOneOf(text[at], kFlags)) ++at;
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
  // Most directives have no length: one look at the unit spares the walk over every length.
  if (at < text.size() && StartsLength(text[at])) {
    for (const std::string_view length : kLengths) {
      if (HasAt(text, at, length)) {
        at += length.size();
        break;
      }
    }
  }
  if (at == text.size() || !IsOneOf(text[at], kConversions)) return std::nullopt;
  directive.conversion = at;
  return directive;
}

}  // namespace inic
