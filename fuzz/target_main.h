// The body of every fuzz target: one check on each input, and a finding when it fails.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <inic/fuzz/properties.h>

namespace fuzz {

// A directory of this process's own, reused for every input and removed at exit.
inline const std::filesystem::path& ProcessScratch() {
  struct Directory {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("inic-fuzz-" + std::to_string(::getpid()));
    Directory() { std::filesystem::create_directories(path); }
    ~Directory() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Directory directory;
  return directory.path;
}

inline int RunCheck(Check check, const std::uint8_t* data, std::size_t size) {
  const std::string fault = check(Bytes(data, size), ProcessScratch());
  if (!fault.empty()) {
    std::fprintf(stderr, "property broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace fuzz
