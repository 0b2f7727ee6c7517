// CLDR's plural categories and the names plural keys carry (Files[few]). Apart from the rules
// so that what only reads keys, such as inic-check in a build without ICU, needs no ICU.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <inic/platform/export.h>

namespace kel::stg {

// CLDR's plural categories, in CLDR's order.
enum class plural_category : std::uint8_t { zero, one, two, few, many, other };
inline constexpr std::size_t plural_category_count = 6;

namespace detail {
inline constexpr std::array<std::string_view, plural_category_count> plural_category_names = {
    "zero", "one", "two", "few", "many", "other"};
}  // namespace detail

// "zero", "one", "two", "few", "many", "other": the names keys carry, as in Files[few].
constexpr std::string_view name_of(plural_category category) {
  return detail::plural_category_names[static_cast<std::size_t>(category)];
}

constexpr std::optional<plural_category> plural_category_named(std::string_view name) {
  for (std::size_t i = 0; i < plural_category_count; ++i) {
    if (detail::plural_category_names[i] == name) return static_cast<plural_category>(i);
  }
  return std::nullopt;
}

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

}  // namespace kel::stg
