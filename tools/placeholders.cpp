#include "tools/placeholders.h"

#include <algorithm>

namespace inic::tools {
namespace {

bool IsDigit(char16_t unit) {
  return unit >= u'0' && unit <= u'9';
}

std::size_t SkipDigits(std::u16string_view value, std::size_t at) {
  while (at < value.size() && IsDigit(value[at])) ++at;
  return at;
}

constexpr std::u16string_view kConversions = u"diouxXeEfFgGaAcCsSpn";
constexpr std::u16string_view kFlags = u"-+#0'";

// The end of a printf directive starting at the % at start, and whether it has a position;
// start itself when what follows is no directive.
std::size_t PrintfEnd(std::u16string_view value, std::size_t start, bool& positional) {
  std::size_t at = start + 1;
  positional = false;
  const std::size_t digits = SkipDigits(value, at);
  if (digits > at && digits < value.size() && value[digits] == u'$') {
    positional = true;
    at = digits + 1;
  }
  while (at < value.size() && kFlags.find(value[at]) != std::u16string_view::npos) ++at;
  if (at < value.size() && value[at] == u'*') {
    ++at;
  } else {
    at = SkipDigits(value, at);
  }
  if (at < value.size() && value[at] == u'.') {
    ++at;
    if (at < value.size() && value[at] == u'*') {
      ++at;
    } else {
      at = SkipDigits(value, at);
    }
  }
  for (const std::u16string_view length :
       {u"hh", u"ll", u"I64", u"I32", u"h", u"l", u"L", u"q", u"j", u"z", u"t", u"I"}) {
    if (value.substr(at).starts_with(length)) {
      at += length.size();
      break;
    }
  }
  if (at < value.size() && kConversions.find(value[at]) != std::u16string_view::npos) return at + 1;
  return start;
}

}  // namespace

Placeholders PlaceholdersOf(std::u16string_view value) {
  Placeholders result;
  const auto add = [&](std::u16string_view token, bool ordered) {
    (ordered ? result.ordered : result.unordered).emplace_back(token);
    if (!result.shown.empty()) result.shown += u' ';
    result.shown += token;
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t unit = value[i];
    if (unit == u'\\' && i + 1 < value.size()) {
      if (value[i + 1] == u'n') ++result.newlines;
      ++i;  // an escaped unit is never the start of a placeholder
    } else if (unit == u'%') {
      if (i + 1 < value.size() && value[i + 1] == u'%') {
        ++i;
        continue;
      }
      bool positional = false;
      const std::size_t end = PrintfEnd(value, i, positional);
      if (end == i) continue;
      add(value.substr(i, end - i), !positional);
      i = end - 1;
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
      add(value.substr(i, end + 1 - i), false);
      i = end;
    }
  }
  std::sort(result.unordered.begin(), result.unordered.end());
  return result;
}

}  // namespace inic::tools
