/*
 * Converts text to UTF-8, either into a caller's fixed buffer or onto the end of a string, passing
 * UTF-16 input through ForEachEscaped on the way. Both buffer forms return the full byte length
 * without the terminator, so a result of size or more means the output was cut.
 */
#include <inic/stg/text.h>

#include <cstring>

#include <inic/ini/escapes.h>
#include <inic/platform/utf8.h>

namespace kel::stg {

std::size_t write_text(std::u16string_view value, char* out, std::size_t size) {
  std::size_t needed = 0;
  std::size_t room = size == 0 ? 0 : size - 1;
  std::size_t written = 0;
  // Once a piece does not fit, the rest is only counted: a later, shorter one must not follow it.
  bool cut = false;
  const auto put = [&](std::u16string_view units) {
    if (cut) {
      needed += inic::platform::utf8::EncodedLength(units);
      return;
    }
    const inic::platform::utf8::EncodedPrefix prefix =
        inic::platform::utf8::EncodePrefix(units, out + written, room - written);
    written += prefix.bytes;
    needed += prefix.bytes;
    if (prefix.units < units.size()) {
      cut = true;
      needed += inic::platform::utf8::EncodedLength(units.substr(prefix.units));
    }
  };
  inic::ForEachEscaped(value, put, [&](char16_t unit) { put(std::u16string_view(&unit, 1)); });
  if (size != 0) out[written] = '\0';
  return needed;
}

std::size_t write_text(std::string_view text, char* out, std::size_t size) {
  // Without this return, size - 1 below would wrap around.
  if (size == 0) return text.size();
  std::size_t length = text.size();
  // With size 3, the bytes 61 C3 A9 give length 2; text[2] is a continuation byte, so length drops
  // to 1 and only 61 is copied.
  if (length >= size) {
    length = size - 1;
    // Back to the first byte of the sequence the cut falls in.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return text.size();
}

void append_text(std::u16string_view value, std::string& out) {
  const auto put = [&](std::u16string_view units) {
    const std::size_t start = out.size();
    const std::size_t bytes = inic::platform::utf8::EncodedLength(units);
    out.resize(start + bytes);
    inic::platform::utf8::EncodeUtf8(units, out.data() + start, bytes);
  };
  // The cast keeps one byte, which is valid UTF-8 only for units below 0x80.
  inic::ForEachEscaped(value, put, [&](char16_t unit) { out += static_cast<char>(unit); });
}

}  // namespace kel::stg
