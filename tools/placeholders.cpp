#include "tools/placeholders.h"

#include <algorithm>
#include <optional>

#include "ini/escapes.h"
#include "ini/printf_directive.h"

namespace inic::tools {
namespace {

bool IsDigit(char16_t unit) {
  return unit >= u'0' && unit <= u'9';
}

std::size_t SkipDigits(std::u16string_view value, std::size_t at) {
  while (at < value.size() && IsDigit(value[at])) ++at;
  return at;
}

// The printf directive that starts at the % at start, split as printf reads it; none when what
// follows is no directive. index is 0 for one without a position.
std::optional<Directive> DirectiveAt(std::u16string_view value, std::size_t start) {
  const std::optional<PrintfDirective> read = PrintfDirectiveAt(value, start);
  if (!read) return std::nullopt;
  return Directive{std::u16string(value.substr(start, read->end() - start)), read->index,
                   std::u16string(value.substr(read->flags, read->length - read->flags)),
                   std::u16string(value.substr(read->length, read->conversion - read->length)),
                   value[read->conversion]};
}

// In \%s the directive is real: only \n and \r are escapes.
bool IsEscape(std::u16string_view value, std::size_t at) {
  return EscapedUnit(value, at) != 0;
}

bool HasSpaceFlag(const Directive& directive) {
  for (const char16_t unit : directive.format) {
    if (unit == u' ') return true;
    if (!printf_grammar::IsFlag(unit)) break;
  }
  return false;
}

template <class Equal>
bool Same(const std::vector<Directive>& a, const std::vector<Directive>& b, Equal equal) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), equal);
}

}  // namespace

bool Placeholders::SameAs(const Placeholders& other) const {
  const auto argument = [](const Directive& a, const Directive& b) { return a.SameArgumentAs(b); };
  return Same(ordered, other.ordered, argument) && Same(positional, other.positional, argument) &&
         braces == other.braces;
}

bool Placeholders::SameFormatAs(const Placeholders& other) const {
  const auto format = [](const Directive& a, const Directive& b) { return a.format == b.format; };
  return Same(ordered, other.ordered, format) && Same(positional, other.positional, format);
}

bool IsFormatString(std::u16string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (IsEscape(value, i)) {
      ++i;
    } else if (value[i] == u'%') {
      if (i + 1 < value.size() && value[i + 1] == u'%') return true;
      const auto directive = DirectiveAt(value, i);
      if (directive && !HasSpaceFlag(*directive)) return true;
    }
  }
  return false;
}

Placeholders PlaceholdersOf(std::u16string_view value, bool printf) {
  Placeholders result;
  const auto show = [&](std::u16string_view token) {
    if (!result.shown.empty()) result.shown += u' ';
    result.shown += token;
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t unit = value[i];
    if (const char16_t escaped = EscapedUnit(value, i)) {
      if (escaped == u'\n') ++result.newlines;
      ++i;
    } else if (unit == u'%' && printf) {
      if (i + 1 < value.size() && value[i + 1] == u'%') {
        ++i;
        continue;
      }
      auto directive = DirectiveAt(value, i);
      if (!directive) continue;
      show(directive->text);
      i += directive->text.size() - 1;
      if (directive->index == 0) {
        directive->index = static_cast<std::uint32_t>(result.ordered.size() + 1);
        result.ordered.push_back(std::move(*directive));
      } else {
        result.positional.push_back(std::move(*directive));
      }
    } else if (unit == u'{') {
      if (i + 1 < value.size() && value[i + 1] == u'{') {
        ++i;
        continue;
      }
      const std::size_t digits = SkipDigits(value, i + 1);
      if (digits == i + 1 || digits >= value.size()) continue;
      std::size_t end = digits;
      if (value[end] == u',' || value[end] == u':') {
        end = value.find(u'}', end);
        if (end == std::u16string_view::npos) continue;
      } else if (value[end] != u'}') {
        continue;
      }
      const std::u16string_view token = value.substr(i, end + 1 - i);
      show(token);
      result.braces.emplace_back(token);
      i = end;
    }
  }
  std::stable_sort(result.positional.begin(), result.positional.end(),
                   [](const Directive& a, const Directive& b) { return a.index < b.index; });
  std::sort(result.braces.begin(), result.braces.end());
  return result;
}

std::uint32_t AcceleratorsOf(std::u16string_view value) {
  std::uint32_t markers = 0;
  for (std::size_t i = 0; i + 1 < value.size(); ++i) {
    if (value[i] != u'&') continue;
    if (value[i + 1] != u'&') ++markers;
    ++i;
  }
  return markers;
}

}  // namespace inic::tools
