// The CLDR plural rules of a language, as ICU has them: which form of a message ("1 file",
// "2 files", Polish "5 plików") a count takes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/export.h"

struct UPluralRules;

namespace kel::stg {

// CLDR's plural categories, in CLDR's order.
enum class plural_category : std::uint8_t { zero, one, two, few, many, other };
inline constexpr std::size_t plural_category_count = 6;

// "zero", "one", "two", "few", "many", "other": the names keys carry, as in Files[few].
INIC_EXPORT std::string_view name_of(plural_category category);
INIC_EXPORT std::optional<plural_category> plural_category_named(std::string_view name);

// A set of categories, one bit each (1 << category).
class plural_categories {
 public:
  constexpr plural_categories() = default;
  constexpr bool contains(plural_category c) const { return (bits_ >> unsigned(c) & 1U) != 0; }
  constexpr void insert(plural_category c) { bits_ = std::uint8_t(bits_ | 1U << unsigned(c)); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr std::uint8_t bits() const { return bits_; }
  friend constexpr bool operator==(plural_categories, plural_categories) = default;

 private:
  std::uint8_t bits_ = 0;
};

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
