// The entry point of a companion tool: the arguments as UTF-16, the locale of the user (files
// without a byte order mark are read in its codeset, as inic reads them), and the tool's run.
#pragma once

#include <clocale>
#include <string>
#include <vector>

#include "driver/allocator.h"

#ifdef _WIN32

#define INIC_TOOL_MAIN(run)                                               \
  int wmain(int argc, wchar_t** argv) {                                   \
    inic::ConfigureAllocator();                                           \
    std::setlocale(LC_ALL, "");                                           \
    std::vector<std::u16string> arguments;                                \
    for (int i = 0; i < argc; ++i) {                                      \
      arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i])); \
    }                                                                     \
    return run(arguments);                                                \
  }

#else

#include "platform/path_encoding.h"

#define INIC_TOOL_MAIN(run)                                                                   \
  int main(int argc, char** argv) {                                                           \
    inic::ConfigureAllocator();                                                               \
    std::setlocale(LC_ALL, "");                                                               \
    std::vector<std::u16string> arguments;                                                    \
    for (int i = 0; i < argc; ++i) arguments.push_back(platform::DecodeSystemBytes(argv[i])); \
    return run(arguments);                                                                    \
  }

#endif
