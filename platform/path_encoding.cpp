/*
 * Converts between system byte strings and UTF-16, using the same escape mode both ways so that
 * invalid bytes survive.
 */
#include <inic/platform/path_encoding.h>

#include <inic/platform/utf8.h>

namespace inic::platform {

std::u16string DecodeSystemBytes(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  text.resize(*utf8::DecodeUtf8(bytes, text.data(), text.size(), utf8::Errors::kEscapeBytes));
  return text;
}

std::optional<std::string> EncodeSystemBytes(std::u16string_view text) {
  // Measured in the same error mode as the encoding below, so the sizes agree: U+DCFF goes out as
  // the byte 0xFF.
  std::string bytes(utf8::EncodedLength(text, utf8::Errors::kEscapeBytes), '\0');
  bool replaced = false;
  utf8::EncodeUtf8(text, bytes.data(), bytes.size(), &replaced, utf8::Errors::kEscapeBytes);
  // A lone surrogate outside U+DC80..U+DCFF names no byte string.
  if (replaced) return std::nullopt;
  return bytes;
}

}  // namespace inic::platform
