// Current directory and path joining, with the Windows API's names and argument meanings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inic::platform {

inline constexpr std::uint32_t MAX_PATH = 260;

// Units that a path buffer of the system holds, its terminating NUL included: MAX_PATH on
// Windows, the system's path limit (PATH_MAX) elsewhere.
extern const std::size_t kPathCapacity;

// Writes the current directory, NUL-terminated, into buffer (bufferLength units). Returns the
// units written without the NUL, or the units needed with it when the buffer is too small, or 0.
std::uint32_t GetCurrentDirectoryW(std::uint32_t bufferLength, char16_t* buffer);

// Joins directory and file into destination (kPathCapacity units) and canonicalises the result:
// a fully qualified file replaces the directory. Returns destination, or null with destination
// empty when the result does not fit.
//
// Either of directory and file may be null, which counts as empty; both null is an error (null,
// destination empty). An empty file gives the directory canonicalised, an empty directory the file
// canonicalised. On POSIX systems a file beginning with U+002F is fully qualified, the two join
// with one U+002F, and canonicalising is lexical: empty and "." segments go, ".." removes the
// segment before it, at the root it is dropped, and a relative result keeps the ".." it cannot
// resolve; a relative result that comes to nothing is ".", and both empty give the empty result.
// A trailing U+002F of the file (or, for an empty file, of the directory) is kept, and the result
// does not fit when its UTF-8 bytes reach kPathCapacity. U+005C is an ordinary unit there.
// Destination may be the directory's own buffer.
char16_t* PathCombineW(char16_t* destination, const char16_t* directory, const char16_t* file);

// True for the separator units of this platform's paths (U+002F; on Windows U+005C as well).
bool IsPathSeparator(char16_t unit);
// The separator that the directory routines write back (U+005C on Windows, U+002F elsewhere).
extern const char16_t kPreferredSeparator;

}  // namespace inic::platform
