#include <inic/tools/plural_sets.h>

#include <exception>

#ifdef INIC_CHECK_PLURAL_RULES
#include <inic/strings/plural_rules.h>
#endif

namespace inic::tools {
namespace {

bool AllOf(std::string_view text, std::size_t min, std::size_t max, char from, char to) {
  if (text.size() < min || text.size() > max) return false;
  for (const char c : text) {
    if (c < from || c > to) return false;
  }
  return true;
}

bool IsLanguage(std::string_view text) {
  return AllOf(text, 2, 3, 'a', 'z');
}

bool IsRegion(std::string_view text) {
  return AllOf(text, 2, 2, 'A', 'Z') || AllOf(text, 3, 3, '0', '9');
}

// ll, lll, ll_CC or lll_CC.
bool IsLanguageAndRegion(std::string_view text) {
  const std::size_t bar = text.find('_');
  if (bar == std::string_view::npos) return IsLanguage(text);
  return IsLanguage(text.substr(0, bar)) && IsRegion(text.substr(bar + 1));
}

bool IsPrefixEnd(char c) {
  return c == '_' || c == '-' || c == '.';
}

// A two-letter language, alone or with its region, at the end of text after a separator and a
// prefix: only two letters, so that strings_en_old.ini tells no language "old".
std::string TrailingLocale(std::string_view text) {
  std::size_t end = text.size();  // where the language ends
  const std::size_t bar = text.rfind('_');
  if (bar != std::string_view::npos && IsRegion(text.substr(bar + 1))) end = bar;
  // The language, the separator before it and a prefix of one unit at least.
  if (end < 4) return {};
  const std::size_t start = end - 2;
  if (!AllOf(text.substr(start, 2), 2, 2, 'a', 'z') || !IsPrefixEnd(text[start - 1])) return {};
  return std::string(text.substr(start));
}

}  // namespace

std::optional<PluralKey> PluralKeyOf(std::u16string_view key) {
  if (key.size() < 3 || key.back() != u']') return std::nullopt;
  const std::size_t open = key.rfind(u'[');
  if (open == std::u16string_view::npos || open == 0) return std::nullopt;
  const std::u16string_view inside = key.substr(open + 1, key.size() - open - 2);
  std::string name;
  for (const char16_t unit : inside) {
    if (unit > 0x7F) return std::nullopt;
    name += static_cast<char>(unit);
  }
  const auto category = kel::stg::plural_category_named(name);
  if (!category) return std::nullopt;
  return PluralKey{key.substr(0, open), *category};
}

std::u16string PluralKeyName(std::u16string_view set, plural_category c) {
  std::u16string key(set);
  key += u'[';
  for (const char unit : kel::stg::name_of(c)) key += static_cast<char16_t>(unit);
  key += u']';
  return key;
}

bool IsLocaleName(std::string_view locale) {
  return IsLanguageAndRegion(locale.substr(0, locale.find_first_of(".@")));
}

std::string LocaleOfFileName(std::string_view path) {
  std::string_view stem = path.substr(path.find_last_of("/\\") + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos && dot != 0) stem = stem.substr(0, dot);
  if (IsLanguageAndRegion(stem)) return std::string(stem);
  return TrailingLocale(stem);
}

PluralLanguage::PluralLanguage(std::string_view option, std::string_view fileName) {
#ifdef INIC_CHECK_PLURAL_RULES
  locale_ = option.empty() ? LocaleOfFileName(fileName) : std::string(option);
  const std::string& locale = locale_;
  if (locale.empty()) {
    unruled_ =
        "the file's name tells no language, so its plural sets are not checked against a "
        "language's rules; name one with --locale";
    return;
  }
  described_ = locale + (option.empty() ? " from the file's name" : " from --locale");
  try {
    const kel::stg::plural_rules rules(locale);
    categories_ = rules.categories();
    required_ = rules.required();
    // Every language has other, and a form a set lacks falls back to it, though no whole count
    // takes it in some (Polish, Russian: fractions only).
    required_.insert(plural_category::other);
    kel::stg::plural_categories seen;
    for (std::int64_t n = 0; n <= 1000 && seen != required_; ++n) {
      const plural_category c = rules.select(n);
      if (!seen.contains(c)) examples_[std::size_t(c)] = n;
      seen.insert(c);
    }
  } catch (const std::exception& e) {
    unruled_ =
        std::string("plural sets are not checked against the rules of ") + locale + ": " + e.what();
    return;
  }
  ruled_ = true;
#else
  static_cast<void>(option);
  static_cast<void>(fileName);
#endif
}

}  // namespace inic::tools
