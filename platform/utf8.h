// The platform layer's own UTF-8 codec, used for code page 65001 on every platform.
//
// Decoding never fails: every maximal subpart of an ill-formed sequence (the longest prefix of a
// well-formed sequence, or a single byte when none starts there) becomes one U+FFFD. Encoding
// never fails either: a lone surrogate becomes U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::utf8 {

inline constexpr char16_t kReplacement = 0xFFFD;

// The number of UTF-16 units that DecodeUtf8 gives for the bytes; never more than bytes.size().
std::size_t DecodedLength(std::string_view bytes);

// Decodes into out and returns the number of units written, or nothing (and out in an unspecified
// state) when they would be more than capacity. A capacity of bytes.size() always suffices.
std::optional<std::size_t> DecodeUtf8(std::string_view bytes, char16_t* out, std::size_t capacity);

// The number of bytes that EncodeUtf8 gives for the units; never more than 3 * units.size().
std::size_t EncodedLength(std::u16string_view units);

// Encodes into out and returns the number of bytes written, or nothing (and out in an unspecified
// state) when they would be more than capacity. *replaced, when given, tells whether a lone
// surrogate was replaced.
std::optional<std::size_t> EncodeUtf8(std::u16string_view units, char* out, std::size_t capacity,
                                      bool* replaced = nullptr);

}  // namespace platform::utf8
