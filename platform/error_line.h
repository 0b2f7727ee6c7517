// A line on standard error that is formatted and written without allocating, for the failure
// paths of a program, which may run when memory is exhausted.
#pragma once

#include <cstddef>
#include <initializer_list>

#include <inic/platform/utf8.h>

namespace inic::platform {

// A piece of the line: UTF-8 text, or UTF-16 text such as a path; null pieces write nothing.
struct LinePiece {
  LinePiece(const char* text) : utf8(text) {}       // NOLINT: a piece converts from either text
  LinePiece(const char16_t* text) : utf16(text) {}  // NOLINT
  const char* utf8 = nullptr;
  const char16_t* utf16 = nullptr;
};

// Writes the pieces and a line feed to standard error as one write from a fixed buffer: never
// allocates and never raises. UTF-16 goes out as the console functions send it (on POSIX systems
// a lone surrogate U+DC80..U+DCFF as the byte it stands for, any other as U+FFFD). A line longer
// than the buffer is cut short but keeps its line feed. False when it does not all go out.
bool WriteErrorLine(std::initializer_list<LinePiece> pieces) noexcept;

// The sink of WriteErrorLine, one for each platform: writes the bytes of one UTF-8 line, which
// ends in a line feed, to standard error without allocating.
bool WriteErrorLineBytes(const char* bytes, std::size_t size) noexcept;

// How the sink's platform carries a lone surrogate in a line, one for each platform.
extern const utf8::Errors kErrorLineSurrogates;

}  // namespace inic::platform
