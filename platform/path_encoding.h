// UTF-16 text to and from the byte strings of a POSIX system (file names, arguments, output).
//
// A byte that is not part of valid UTF-8 is carried in UTF-16 as the lone surrogate U+DC80..U+DCFF
// (0x80..0xFF), so every byte string survives the round trip through UTF-16 unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inic::platform {

// Decodes UTF-8; each byte of an invalid sequence becomes U+DC00 + byte.
std::u16string DecodeSystemBytes(std::string_view bytes);

// Encodes as UTF-8; U+DC80..U+DCFF becomes its raw byte. Empty when the text holds any other lone
// surrogate, which names no byte string.
std::optional<std::string> EncodeSystemBytes(std::u16string_view text);

}  // namespace inic::platform
