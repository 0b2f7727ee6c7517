// The CLDR plural rules of a language, as ICU has them: which form of a message ("1 file",
// "2 files", Polish "5 plików") a count takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <inic/platform/export.h>
#include <inic/strings/plural_category.h>

struct UPluralRules;

namespace kel::stg {

class INIC_EXPORT plural_rules {
 public:
  // The rules of a locale as the catalog names it ("pl", "de_AT", "sr_RS@latin"); a language
  // ICU has no rules for takes the root's, where every count is "other". Raises
  // std::runtime_error only when ICU cannot be used at all (its data missing).
  explicit plural_rules(std::string_view locale);
  ~plural_rules();
  plural_rules(plural_rules&&) noexcept;
  plural_rules& operator=(plural_rules&&) noexcept;

  // The category of a count. Thread-safe.
  plural_category select(std::int64_t n) const;
  // Every category the language has (ICU's keywords).
  plural_categories categories() const;
  // The categories a message must have: other, and those some count from 0 to 1,000 takes. A
  // category only larger counts take (French "many", for millions) is among categories() only.
  plural_categories required() const;

 private:
  struct closer {
    void operator()(UPluralRules* rules) const;
  };
  std::unique_ptr<UPluralRules, closer> rules_;
};

}  // namespace kel::stg
