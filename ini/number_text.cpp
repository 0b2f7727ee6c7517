#include <inic/ini/number_text.h>

#include <limits>

namespace {

// The units iswspace accepts in the C locale.
constexpr bool IsCLocaleSpace(char16_t unit) {
  return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

}  // namespace

namespace inic {

std::int32_t ParseInt32Like_wtoi(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCLocaleSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // The magnitude stops growing one past the largest one that fits, so long digit runs cannot
  // overflow it.
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int64_t limit = negative ? kMax + 1 : kMax;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    if (magnitude > limit) magnitude = limit;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::u16string FormatInt32(std::int32_t value) {
  // Eleven units hold the longest result, that of the most negative value.
  char16_t digits[11];
  std::size_t first = sizeof(digits) / sizeof(digits[0]);
  // Negating in 64 bits keeps the most negative value representable.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  do {
    digits[--first] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--first] = u'-';
  return std::u16string(digits + first, digits + sizeof(digits) / sizeof(digits[0]));
}

}  // namespace inic
