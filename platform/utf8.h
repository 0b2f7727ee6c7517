// The platform layer's one UTF-8 codec: code page 65001 on every platform, and the byte strings
// of a POSIX system (file names, arguments, console output).
//
// What becomes of text that has no exact form on the other side is the caller's choice, the
// Errors policy below. Neither direction fails for any input; only a too small output does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace inic::platform::utf8 {

inline constexpr char16_t kReplacement = 0xFFFD;

enum class Errors {
  // Decoding: every maximal subpart of an ill-formed sequence (the longest prefix of a
  // well-formed sequence, or a single byte when none starts there) becomes one U+FFFD.
  // Encoding: a lone surrogate becomes U+FFFD.
  kReplace,
  // Decoding: each byte of an ill-formed sequence becomes the lone surrogate U+DC00 + byte
  // (U+DC80..U+DCFF). Encoding: U+DC80..U+DCFF becomes its byte again, any other lone surrogate
  // U+FFFD. So every byte string survives the round trip through UTF-16 unchanged.
  kEscapeBytes,
};

inline constexpr bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline constexpr bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The position of the first unit from `from` on that is a lone surrogate (one of a pair is
// not), or npos.
std::size_t FindLoneSurrogate(std::u16string_view units, std::size_t from = 0);

// The number of UTF-16 units that DecodeUtf8 gives for the bytes; never more than bytes.size().
std::size_t DecodedLength(std::string_view bytes, Errors errors = Errors::kReplace);

// Decodes into out and returns the number of units written, or nothing (and out in an unspecified
// state) when they would be more than capacity. A capacity of bytes.size() always suffices.
std::optional<std::size_t> DecodeUtf8(std::string_view bytes, char16_t* out, std::size_t capacity,
                                      Errors errors = Errors::kReplace);

// The bytes that the first sequence of bytes (which is not empty) takes: a whole well-formed
// sequence, or the maximal subpart of an ill-formed one. code is its scalar value, or U+FFFD when
// it is ill-formed.
std::size_t FirstSequence(std::string_view bytes, char32_t& code);

// The number of bytes that EncodeUtf8 gives for the units; never more than 3 * units.size().
std::size_t EncodedLength(std::u16string_view units, Errors errors = Errors::kReplace);

// Encodes into out and returns the number of bytes written, or nothing (and out in an unspecified
// state) when they would be more than capacity. *replaced, when given, tells whether a lone
// surrogate became U+FFFD.
std::optional<std::size_t> EncodeUtf8(std::u16string_view units, char* out, std::size_t capacity,
                                      bool* replaced = nullptr, Errors errors = Errors::kReplace);

struct EncodedPrefix {
  std::size_t units;  // the units encoded, up to the first sequence that does not fit
  std::size_t bytes;  // the bytes written for them
};

// Encodes the units into out up to the first one whose sequence would go beyond capacity; never
// writes part of a sequence. *replaced as for EncodeUtf8, for the units encoded.
EncodedPrefix EncodePrefix(std::u16string_view units, char* out, std::size_t capacity,
                           Errors errors = Errors::kReplace, bool* replaced = nullptr);

// The units of a UTF-8 name, decoded on the stack when it is short, as lookups by UTF-8 names
// take them.
class DecodedName {
 public:
  explicit DecodedName(std::string_view bytes) {
    char16_t* out = stack_;
    std::size_t capacity = sizeof stack_ / sizeof stack_[0];
    if (bytes.size() > capacity) {
      heap_.resize(bytes.size());
      out = heap_.data();
      capacity = heap_.size();
    }
    // A capacity of one unit per byte always suffices.
    const std::size_t units = DecodeUtf8(bytes, out, capacity).value_or(0);
    text_ = std::u16string_view(out, units);
  }
  DecodedName(const DecodedName&) = delete;
  DecodedName& operator=(const DecodedName&) = delete;

  std::u16string_view text() const { return text_; }

 private:
  char16_t stack_[256];
  std::u16string heap_;
  std::u16string_view text_;
};

}  // namespace inic::platform::utf8
