/*
 * Answers which CLDR plural category a whole number takes in a locale, using ICU's C plural rules.
 * The constructor opens the ICU rules and throws if it can't; the other methods query that one
 * handle, which closer releases. select turns ICU's keyword into a plural_category, and required
 * builds on it by sampling counts.
 */
#include <inic/strings/plural_rules.h>

#include <unicode/uenum.h>
#include <unicode/upluralrules.h>

#include <stdexcept>
#include <string>

namespace kel::stg {
namespace {

// ICU's locale ID: the language and region, without a codeset or a POSIX modifier, which ICU
// would read as keywords.
std::string IcuLocale(std::string_view locale) {
  // "pl_PL.UTF-8@x" gives "pl_PL"; with neither mark present, find_first_of returns npos and the
  // whole string is kept.
  return std::string(locale.substr(0, locale.find_first_of(".@")));
}

}  // namespace

void plural_rules::closer::operator()(UPluralRules* rules) const {
  uplrules_close(rules);
}

plural_rules::plural_rules(std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  rules_.reset(uplrules_open(IcuLocale(locale).c_str(), &status));
  if (U_FAILURE(status) || !rules_) {
    throw std::runtime_error(std::string("cannot open the plural rules of ") + std::string(locale) +
                             ": " + u_errorName(status));
  }
}

plural_rules::~plural_rules() = default;
plural_rules::plural_rules(plural_rules&&) noexcept = default;
plural_rules& plural_rules::operator=(plural_rules&&) noexcept = default;

plural_category plural_rules::select(std::int64_t n) const {
  UChar keyword[16];
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t length =
      uplrules_select(rules_.get(), static_cast<double>(n), keyword, 16, &status);
  // ICU returns the full keyword length even when it does not fit, so 16 or more means a keyword
  // cut or left without its NUL. Such a result, like a failure, counts as other.
  if (U_FAILURE(status) || length <= 0 || length >= 16) return plural_category::other;
  char name[16];
  for (std::int32_t i = 0; i < length; ++i) name[i] = static_cast<char>(keyword[i]);
  return plural_category_named(std::string_view(name, static_cast<std::size_t>(length)))
      .value_or(plural_category::other);
}

plural_categories plural_rules::categories() const {
  plural_categories found;
  UErrorCode status = U_ZERO_ERROR;
  UEnumeration* keywords = uplrules_getKeywords(rules_.get(), &status);
  if (U_FAILURE(status)) return found;
  std::int32_t length = 0;
  while (const char* keyword = uenum_next(keywords, &length, &status)) {
    if (U_FAILURE(status)) break;
    // A keyword that is not one of the six names is skipped.
    if (const auto category =
            plural_category_named(std::string_view(keyword, static_cast<std::size_t>(length)))) {
      found.insert(*category);
    }
  }
  // The caller owns the enumeration, so the loop leaves by break, not return, on an error.
  uenum_close(keywords);
  return found;
}

plural_categories plural_rules::required() const {
  // other always: it answers for a form that a message lacks, and in Polish or Russian only
  // fractions take it.
  plural_categories found;
  found.insert(plural_category::other);
  // In Polish, 1 adds one, 2 adds few and 5 adds many.
  for (std::int64_t n = 0; n <= 1000; ++n) found.insert(select(n));
  return found;
}

}  // namespace kel::stg
