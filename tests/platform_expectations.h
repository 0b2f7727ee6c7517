// What the tests expect of the platform they run on. Where Windows and POSIX systems differ, a
// test reads the difference from this one table instead of keeping a copy of itself per platform.
#pragma once

#include <gtest/gtest.h>

#include <limits.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace test {

struct PlatformExpectations {
  // Paths.
  std::u16string_view separator;  // the one the directory routines write back and paths print with
  bool backslash_separates;       // U+005C divides path levels, as U+002F does everywhere
  std::u16string_view root;       // a fully qualified directory to join paths to
  std::size_t path_capacity;      // units of the system's path buffers, NUL included
  bool raw_byte_names;            // a name is bytes, in UTF-16 with escapes for those not UTF-8
  bool lexical_path_combine;      // PathCombineW is the layer's own; on Windows the system's
  // The file system.
  bool permission_bits;  // POSIX mode bits, which a replaced file keeps
  bool symbolic_links;   // that tests can make without privileges
  bool fifos;
  bool sparse_files;            // a file can be made huge without taking the room
  const char16_t* null_device;  // a device that takes every write
  const char16_t* full_device;  // a device on which every write falls short, or null
  const char* not_a_directory;  // the system's text for a path through a file, or null
  // Text.
  // Code page 0 is the C locale's codeset (UTF-8 in the C locale), which tests can switch, and
  // the conversions know no other code page; on Windows all of them are the system's.
  bool locale_codeset;
  std::string_view newline;  // what "\n" of the console output becomes in a file
};

#ifdef _WIN32
inline constexpr PlatformExpectations kPlatform{
    .separator = u"\\",
    .backslash_separates = true,
    .root = u"C:\\",
    .path_capacity = 260,
    .raw_byte_names = false,
    .lexical_path_combine = false,
    .permission_bits = false,
    .symbolic_links = false,
    .fifos = false,
    .sparse_files = false,  // only where the file system is asked for them
    .null_device = u"NUL",
    .full_device = nullptr,
    .not_a_directory = nullptr,  // worded by the system's language
    .locale_codeset = false,     // the system's ANSI code page
    .newline = "\r\n",           // the C runtime's text mode
};
#else
inline constexpr PlatformExpectations kPlatform{
    .separator = u"/",
    .backslash_separates = false,
    .root = u"/",
    .path_capacity = PATH_MAX,
    .raw_byte_names = true,
    .lexical_path_combine = true,
    .permission_bits = true,
    .symbolic_links = true,
    .fifos = true,
    .sparse_files = true,
    .null_device = u"/dev/null",
    .full_device = u"/dev/full",
    .not_a_directory = "Not a directory",
    .locale_codeset = true,
    .newline = "\n",
};
#endif

// Text as the console gives it: "\n" is the platform's line end.
inline std::string Lines(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += kPlatform.newline;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace test

// Skips the rest of a test where the platform lacks a feature of the table above.
#define SKIP_UNLESS_PLATFORM_HAS(feature) \
  if (!::test::kPlatform.feature) GTEST_SKIP() << "this platform has no " #feature
