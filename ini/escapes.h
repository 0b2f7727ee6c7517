// The escapes a stored value may hold, as GetString's unescape and every text form expand them:
// a backslash before 'r' is a CR, before 'n' an LF. Any other backslash is an ordinary character,
// so in \\n the second backslash begins the escape. Values are stored as typed; only these
// readers expand them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace inic {

// The unit that the escape beginning at text[at] stands for, or 0 when none begins there.
constexpr char16_t EscapedUnit(std::u16string_view text, std::size_t at) noexcept {
  if (text[at] != u'\\' || at + 1 >= text.size()) return 0;
  if (text[at + 1] == u'n') return u'\n';
  if (text[at + 1] == u'r') return u'\r';
  return 0;
}

// Calls literal(run) for each run of ordinary units and escape(unit) for each escape, in order.
template <class Literal, class Escape>
void ForEachEscaped(std::u16string_view text, Literal&& literal, Escape&& escape) {
  std::size_t start = 0;
  for (std::size_t at = text.find(u'\\'); at != std::u16string_view::npos;
       at = text.find(u'\\', at + 1)) {
    const char16_t unit = EscapedUnit(text, at);
    if (unit == 0) continue;
    if (at > start) literal(text.substr(start, at - start));
    escape(unit);
    start = at + 2;
    ++at;
  }
  if (start < text.size()) literal(text.substr(start));
}

// Expands the escapes in place.
inline void ExpandEscapes(std::u16string& text) {
  if (text.find(u'\\') == std::u16string::npos) return;
  std::size_t out = 0;
  ForEachEscaped(
      text,
      [&](std::u16string_view run) {
        // Runs only move towards the front of the text they are read from.
        std::char_traits<char16_t>::move(text.data() + out, run.data(), run.size());
        out += run.size();
      },
      [&](char16_t unit) { text[out++] = unit; });
  text.resize(out);
}

}  // namespace inic
