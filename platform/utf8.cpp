#include <inic/platform/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace inic::platform::utf8 {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080u;
// What NextSequence gives for the maximal subpart of an ill-formed sequence.
constexpr char32_t kIllFormed = 0xFFFFFFFFu;
// What NextScalar gives for a unit that stands for the byte 0x80..0xFF of its own: this plus the
// byte, beyond every scalar value.
constexpr char32_t kRawByte = 0x110000;

// The length of the run of ASCII bytes at p, looked at eight bytes at a time.
std::size_t AsciiRun(const unsigned char* p, const unsigned char* end) {
  const unsigned char* start = p;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & kHighBits) != 0) break;
    p += 8;
  }
  while (p != end && *p < 0x80) ++p;
  return static_cast<std::size_t>(p - start);
}

// Reads one sequence at p, which is before end and not ASCII. Returns the bytes it takes; code is
// its scalar value, or kIllFormed for a maximal subpart of an ill-formed sequence.
std::size_t NextSequence(const unsigned char* p, const unsigned char* end, char32_t& code) {
  const unsigned lead = p[0];
  std::size_t trailing;
  char32_t value;
  // The range of the first trailing byte is narrower after some leads: that is what excludes
  // overlong forms, surrogates and values beyond U+10FFFF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2, value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3, value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    code = kIllFormed;
    return 1;
  }
  std::size_t taken = 1;
  for (; taken <= trailing; ++taken) {
    if (p + taken == end || p[taken] < low || p[taken] > high) {
      code = kIllFormed;
      return taken;
    }
    value = (value << 6) | (p[taken] & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  code = value;
  return taken;
}

// Writes every unit of the bytes; out has room for all of them.
template <Errors errors>
std::size_t DecodeUnchecked(const unsigned char* p, const unsigned char* end, char16_t* out) {
  char16_t* const start = out;
  while (p != end) {
    const unsigned lead = *p;
    if (lead < 0x80) {
#if defined(__SSE2__)
      // Sixteen ASCII bytes at a time, widened to units with zero high bytes.
      const __m128i zero = _mm_setzero_si128();
      for (; end - p >= 16; p += 16, out += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
      }
#endif
      // Eight ASCII bytes at a time, widened as they are tested.
      for (std::uint64_t word; end - p >= 8; p += 8, out += 8) {
        std::memcpy(&word, p, 8);
        if ((word & kHighBits) != 0) break;
        for (int i = 0; i < 8; ++i) out[i] = p[i];
      }
      while (p != end && *p < 0x80) *out++ = *p++;
      continue;
    }
    // The common well-formed two- and three-byte sequences (accented Latin, CJK), whose leads
    // allow every trailing byte from 0x80 to 0xBF; the rest take the full rules.
    if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0u) == 0x80) {
      *out++ = static_cast<char16_t>(((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu));
      p += 2;
      continue;
    }
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && end - p >= 3 && (p[1] & 0xC0u) == 0x80 &&
        (p[2] & 0xC0u) == 0x80) {
      *out++ =
          static_cast<char16_t>(((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
      p += 3;
      continue;
    }
    char32_t code;
    const std::size_t taken = NextSequence(p, end, code);
    if (code == kIllFormed) {
      if constexpr (errors == Errors::kEscapeBytes) {
        for (std::size_t i = 0; i < taken; ++i) *out++ = static_cast<char16_t>(0xDC00 + p[i]);
      } else {
        *out++ = kReplacement;
      }
    } else if (code >= 0x10000) {
      *out++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(code);
    }
    p += taken;
  }
  return static_cast<std::size_t>(out - start);
}

// Reads the scalar value at units[i], a pair counting as one; lone surrogates give U+FFFD, or
// with kEscapeBytes, for U+DC80..U+DCFF, kRawByte plus the byte.
template <Errors errors>
char32_t NextScalar(std::u16string_view units, std::size_t& i, bool& replaced) {
  const char32_t unit = units[i++];
  if (IsHighSurrogate(unit) && i < units.size() && IsLowSurrogate(units[i])) {
    return 0x10000 + ((unit - 0xD800) << 10) + (units[i++] - 0xDC00u);
  }
  if constexpr (errors == Errors::kEscapeBytes) {
    if (unit >= 0xDC80 && unit <= 0xDCFF) return kRawByte + (unit - 0xDC00);
  }
  if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
    replaced = true;
    return kReplacement;
  }
  return unit;
}

std::size_t BytesOf(char32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : code < kRawByte ? 4 : 1;
}

template <Errors errors>
std::size_t CountUnits(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  std::size_t units = 0;
  while (p != end) {
    if (*p < 0x80) {
      const std::size_t run = AsciiRun(p, end);
      p += run, units += run;
      continue;
    }
    char32_t code;
    const std::size_t taken = NextSequence(p, end, code);
    p += taken;
    if (code == kIllFormed) {
      units += errors == Errors::kEscapeBytes ? taken : 1;
    } else {
      units += code >= 0x10000 ? 2 : 1;
    }
  }
  return units;
}

template <Errors errors>
std::size_t CountBytes(std::u16string_view units) {
  std::size_t bytes = 0;
  bool replaced = false;
  for (std::size_t i = 0; i < units.size();) {
    bytes += BytesOf(NextScalar<errors>(units, i, replaced));
  }
  return bytes;
}

// Writes the sequence of code, which takes length bytes, at put.
void Put(char32_t code, std::size_t length, char* put) {
  if (code >= kRawByte) {
    put[0] = static_cast<char>(code - kRawByte);
    return;
  }
  switch (length) {
    case 1:
      put[0] = static_cast<char>(code);
      break;
    case 2:
      put[0] = static_cast<char>(0xC0 | (code >> 6));
      put[1] = static_cast<char>(0x80 | (code & 0x3F));
      break;
    case 3:
      put[0] = static_cast<char>(0xE0 | (code >> 12));
      put[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      put[2] = static_cast<char>(0x80 | (code & 0x3F));
      break;
    default:
      put[0] = static_cast<char>(0xF0 | (code >> 18));
      put[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      put[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      put[3] = static_cast<char>(0x80 | (code & 0x3F));
      break;
  }
}

template <Errors errors>
EncodedPrefix Encode(std::u16string_view units, char* out, std::size_t capacity, bool& replaced) {
  // Units below 0x80, one bit test per four: messages are mostly ASCII between their accents.
  constexpr std::uint64_t kNonAscii = 0xFF80FF80FF80FF80u;
  std::size_t written = 0;
  for (std::size_t i = 0; i < units.size();) {
    for (std::uint64_t word; units.size() - i >= 4 && capacity - written >= 4;
         i += 4, written += 4) {
      std::memcpy(&word, units.data() + i, 8);
      if ((word & kNonAscii) != 0) break;
      for (std::size_t k = 0; k < 4; ++k) out[written + k] = static_cast<char>(units[i + k]);
    }
    if (i == units.size()) break;
    const std::size_t at = i;
    bool replacedHere = false;
    const char32_t code = NextScalar<errors>(units, i, replacedHere);
    const std::size_t length = BytesOf(code);
    if (capacity - written < length) return {at, written};
    replaced = replaced || replacedHere;
    Put(code, length, out + written);
    written += length;
  }
  return {units.size(), written};
}

}  // namespace

std::size_t DecodedLength(std::string_view bytes, Errors errors) {
  return errors == Errors::kEscapeBytes ? CountUnits<Errors::kEscapeBytes>(bytes)
                                        : CountUnits<Errors::kReplace>(bytes);
}

std::optional<std::size_t> DecodeUtf8(std::string_view bytes, char16_t* out, std::size_t capacity,
                                      Errors errors) {
  // No sequence gives more units than it has bytes, so only a smaller output needs counting.
  if (capacity < bytes.size() && DecodedLength(bytes, errors) > capacity) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return errors == Errors::kEscapeBytes
             ? DecodeUnchecked<Errors::kEscapeBytes>(p, p + bytes.size(), out)
             : DecodeUnchecked<Errors::kReplace>(p, p + bytes.size(), out);
}

std::size_t FindLoneSurrogate(std::u16string_view units, std::size_t from) {
  // Blocks without a surrogate, nearly all of most text, are passed over by a test without
  // branches that the compiler vectorises; a block with one is walked unit by unit.
  constexpr std::size_t kBlock = 16;
  const std::size_t size = units.size();
  for (std::size_t i = from; i < size;) {
    const std::size_t end = std::min(size, i + kBlock);
    if (end - i == kBlock) {
      unsigned surrogates = 0;
      for (std::size_t k = i; k < end; ++k) surrogates |= (units[k] & 0xF800u) == 0xD800u ? 1u : 0u;
      if (surrogates == 0) {
        i = end;
        continue;
      }
    }
    for (; i < end; ++i) {
      if (!IsHighSurrogate(units[i]) && !IsLowSurrogate(units[i])) continue;
      if (IsHighSurrogate(units[i]) && i + 1 < size && IsLowSurrogate(units[i + 1])) {
        ++i;
        continue;
      }
      return i;
    }
  }
  return std::u16string_view::npos;
}

std::size_t FirstSequence(std::string_view bytes, char32_t& code) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (*p < 0x80) {
    code = *p;
    return 1;
  }
  const std::size_t taken = NextSequence(p, p + bytes.size(), code);
  if (code == kIllFormed) code = kReplacement;
  return taken;
}

std::size_t EncodedLength(std::u16string_view units, Errors errors) {
  return errors == Errors::kEscapeBytes ? CountBytes<Errors::kEscapeBytes>(units)
                                        : CountBytes<Errors::kReplace>(units);
}

std::optional<std::size_t> EncodeUtf8(std::u16string_view units, char* out, std::size_t capacity,
                                      bool* replaced, Errors errors) {
  const EncodedPrefix done = EncodePrefix(units, out, capacity, errors, replaced);
  if (done.units != units.size()) return std::nullopt;
  return done.bytes;
}

EncodedPrefix EncodePrefix(std::u16string_view units, char* out, std::size_t capacity,
                           Errors errors, bool* replaced) {
  bool anyReplaced = false;
  const EncodedPrefix done = errors == Errors::kEscapeBytes
                                 ? Encode<Errors::kEscapeBytes>(units, out, capacity, anyReplaced)
                                 : Encode<Errors::kReplace>(units, out, capacity, anyReplaced);
  if (replaced != nullptr) *replaced = anyReplaced;
  return done;
}

}  // namespace inic::platform::utf8
