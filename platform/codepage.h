// Code-page conversion of the platform layer, with the Windows API's names and argument meanings.
//
// Code page 65001 is UTF-8, decoded and encoded by the platform layer's own code: an invalid
// sequence becomes U+FFFD (one per maximal invalid subpart) and never makes a conversion fail.
// Code page 0 is the ANSI code page: on Windows the system's; elsewhere the codeset of the current
// C locale (nl_langinfo(CODESET)), where the C/POSIX locale counts as UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace inic::platform {

inline constexpr std::uint32_t CP_ACP = 0u;
inline constexpr std::uint32_t CP_UTF8 = 65001u;

// Converts byteCount bytes (-1: up to and including the first NUL) to UTF-16. With an output
// capacity of 0 it returns the number of units needed; otherwise the number written, or 0 with
// ERROR_INSUFFICIENT_BUFFER when they do not fit and ERROR_INVALID_PARAMETER for an empty input.
int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes,
                        int byteCount, char16_t* units, int unitCapacity);

// Converts unitCount UTF-16 units (-1: up to and including the first NUL) to the code page. Units
// that the code page cannot represent become its default character (never a failure); with a
// capacity of 0 it returns the number of bytes needed. The default character argument must be
// null; *usedDefaultChar, when given, tells whether one was used.
int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* units,
                        int unitCount, char* bytes, int byteCapacity, const char* defaultChar,
                        bool* usedDefaultChar);

// The name of the codeset that code page 0 stands for right now, for messages: the C locale's
// codeset (ISO-8859-1), or on Windows "code page 1252"; empty when it is UTF-8.
std::string AnsiCodesetName();

}  // namespace inic::platform
