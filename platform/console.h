// Formatted console output of the platform layer.
//
// The formats understand %s (a NUL-terminated UTF-16 string, as the Windows wide %s does), %hs (a
// NUL-terminated UTF-8 string), %d (int) and %%. On POSIX systems the text goes out as UTF-8,
// each lone surrogate U+DC80..U+DCFF as the byte it stands for.
#pragma once

namespace inic::platform {

// Writes to standard output; returns the number of units formatted, or -1 on failure.
int wprintf(const char16_t* format, ...);

// The same on standard error.
int ewprintf(const char16_t* format, ...);

}  // namespace inic::platform
