/*
 * Decodes UTF-8 and UTF-16LE and recognises their byte order marks, which the decoders do not
 * strip, so a caller cuts them off first.
 */
#include <inic/fuzz/oracle_decoding.h>

#include <cstddef>
#include <cstdint>

namespace fuzz {

std::u16string DecodeUtf8(Bytes bytes) {
  std::u16string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // The narrowed second byte shuts out overlong forms (E0, F0), surrogates (ED) and code
      // points above 10FFFF (F4).
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // For E2 82 AC the mask 0x0F leaves 2, and the loop makes it 0x82, then 0x20AC.
    std::uint32_t code = lead & (0x7Fu >> length);
    std::size_t j = i + 1;
    for (; j < i + length && j < bytes.size(); ++j) {
      const std::uint8_t next = bytes[j];
      if (next < low || next > high) break;
      code = (code << 6) | (next & 0x3Fu);
      low = 0x80;
      high = 0xBF;
    }
    if (j - i < length) {
      out += u'\uFFFD';
    } else if (code >= 0x10000) {
      // U+1F600 becomes D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    // After a broken sequence j rests on the first byte that did not fit, which is decoded afresh:
    // E2 82 41 gives U+FFFD and then A.
    i = j;
  }
  return out;
}

std::u16string Utf16Le(Bytes bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return out;
}

bool HasUtf16LeMark(Bytes bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
}
bool HasUtf8Mark(Bytes bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

}  // namespace fuzz
