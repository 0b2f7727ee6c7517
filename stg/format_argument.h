// One argument of catalog::format and catalog::plural: a number, a character or a string, with
// its type kept, so that a directive can be checked against what the program passed.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include <inic/platform/export.h>

namespace kel::stg {

class format_argument {
 public:
  enum class kind : std::uint8_t {
    none,
    signed_integer,
    unsigned_integer,
    floating,
    character,
    utf8,
    utf16
  };

  constexpr format_argument() : signed_(0) {}
  template <std::signed_integral T>
  requires(!std::same_as<T, char>) constexpr format_argument(T value)
      : kind_(kind::signed_integer), wide_(sizeof(T) > sizeof(int)), signed_(value) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
           !std::same_as<T, char16_t> &&
           !std::same_as<T, char32_t>) constexpr format_argument(T value)
      : kind_(kind::unsigned_integer), wide_(sizeof(T) > sizeof(int)), unsigned_(value) {}
  // As printf takes it after promotion: %d prints 1.
  constexpr format_argument(bool value) : kind_(kind::signed_integer), signed_(value ? 1 : 0) {}
  constexpr format_argument(char value) : kind_(kind::character), signed_(value) {}
  constexpr format_argument(float value) : kind_(kind::floating), floating_(value) {}
  constexpr format_argument(double value) : kind_(kind::floating), floating_(value) {}
  constexpr format_argument(long double value)
      : kind_(kind::floating), floating_(static_cast<double>(value)) {}
  // Strings: UTF-8 or UTF-16, referred to, not copied. A null pointer is an empty string.
  constexpr format_argument(const char* text)
      : kind_(kind::utf8), utf8_(text == nullptr ? std::string_view() : std::string_view(text)) {}
  constexpr format_argument(std::string_view text) : kind_(kind::utf8), utf8_(text) {}
  format_argument(const std::string& text) : kind_(kind::utf8), utf8_(text) {}
  constexpr format_argument(const char16_t* text)
      : kind_(kind::utf16),
        utf16_(text == nullptr ? std::u16string_view() : std::u16string_view(text)) {}
  constexpr format_argument(std::u16string_view text) : kind_(kind::utf16), utf16_(text) {}
  format_argument(const std::u16string& text) : kind_(kind::utf16), utf16_(text) {}
  // No other pointer, and no character type whose directive printf does not have.
  template <class T>
  format_argument(const T*) = delete;
  format_argument(char8_t) = delete;
  format_argument(char16_t) = delete;
  format_argument(char32_t) = delete;
  format_argument(std::nullptr_t) = delete;

  constexpr kind type() const { return kind_; }
  constexpr std::int64_t signed_value() const { return signed_; }
  constexpr std::uint64_t unsigned_value() const { return unsigned_; }
  constexpr double floating_value() const { return floating_; }
  constexpr std::string_view utf8_value() const { return utf8_; }
  constexpr std::u16string_view utf16_value() const { return utf16_; }
  // Whether an integer is wider than int, as printf would be passed it after promotion: %x of
  // an int -1 gives ffffffff, of a long long -1 sixteen f.
  constexpr bool is_wide() const { return wide_; }

 private:
  kind kind_ = kind::none;
  bool wide_ = false;
  union {
    std::int64_t signed_;
    std::uint64_t unsigned_;
    double floating_;
    std::string_view utf8_;
    std::u16string_view utf16_;
  };
};

}  // namespace kel::stg
