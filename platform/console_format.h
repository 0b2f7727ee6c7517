// The part of console output that is the same on every platform: the format directives and the
// UTF-8 form of the text. Each platform supplies only the sink, WriteConsoleText.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace inic::platform {

// format with its directives (see console.h) filled in from args; a '%' that starts none of them
// stays as it stands.
std::u16string FormatConsoleText(const char16_t* format, std::va_list args);

// The UTF-8 bytes of text; a lone surrogate U+DC80..U+DCFF (a byte of a %hs string that was not
// UTF-8) becomes its byte again, any other one U+FFFD rather than losing the whole message.
std::string ConsoleUtf8Bytes(std::u16string_view text);

// Sends text to stream, flushed; false when it does not all go out. One for each platform.
bool WriteConsoleText(std::FILE* stream, const std::u16string& text);

}  // namespace inic::platform
