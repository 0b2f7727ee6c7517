// What a translation must keep of a value: its placeholders in each format language inic-check
// knows, judged as gettext's msgfmt -c judges a message with that language's flag, its count of
// \n escapes and its count of & accelerator markers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inic::tools {

// By gettext's names: c-format, python-brace-format, qt-format.
enum class FormatLanguage : std::uint8_t { c, python_brace, qt };
inline constexpr std::size_t kFormatLanguageCount = 3;
std::string_view NameOf(FormatLanguage language);
std::optional<FormatLanguage> FormatLanguageNamed(std::string_view name);
// The languages checked, by FormatLanguage; without --format, c and python-brace.
using FormatLanguages = std::array<bool, kFormatLanguageCount>;
inline constexpr FormatLanguages kDefaultFormatLanguages{true, true, false};

// A value read as a format string of one language, as gettext reads it.
struct FormatReading {
  std::string invalid;   // why gettext would not take it as one; empty when it does
  std::u16string shown;  // the placeholders as the message shows them, in the order of the value
  std::vector<std::uint16_t> types;     // c: the type each argument is read as, from argument 1
  std::vector<std::u16string> formats;  // c: flags, width, precision and conversion, by argument
  std::vector<std::u16string> names;    // brace and Qt: the arguments named, sorted, once each
  bool simple = true;                   // Qt: neither an L flag nor a two-digit number
};

// Whether value is a format string of language: for c, when it holds %% or a directive that no
// plain text resembles (one without the space flag, which "100% sure" would give); for
// python-brace, a {0} or {name} field; for Qt, a %1 (or %L1).
bool IsFormatString(FormatLanguage language, std::u16string_view value);

FormatReading ReadFormat(FormatLanguage language, std::u16string_view value);

// Why msgfmt -c would reject translation for source, both read in language; empty when it takes
// it. A source it cannot read is nothing to hold a translation to.
std::string FormatMismatch(FormatLanguage language, const FormatReading& source,
                           const FormatReading& translation);

// What gettext does not tell: whether flags, width, precision and the conversion of each
// argument agree too (%u and %x take the same argument, yet show it otherwise).
bool SameFormat(const FormatReading& a, const FormatReading& b);

// The number of \n escapes.
std::uint32_t NewlinesOf(std::u16string_view value);

// The number of accelerator markers: an & before any character but another & (&& is a literal
// ampersand, an & at the end none).
std::uint32_t AcceleratorsOf(std::u16string_view value);

}  // namespace inic::tools
