// Decimal text of 32-bit integers in UTF-16, with the rules of the C library's wide conversions,
// which have no UTF-16 form on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace inic {

// The value of text as _wtoi reads it: leading white space (space, TAB, LF, VT, FF, CR) is
// skipped, one optional sign is read, then the ASCII digits up to the first other unit. No digits
// give 0; a number beyond the signed 32-bit range gives the nearer limit.
std::int32_t ParseInt32Like_wtoi(std::u16string_view text);

// The value as "%d" writes it: a minus sign for negative values, no plus sign, no padding.
std::u16string FormatInt32(std::int32_t value);

}  // namespace inic
