// inic INPUT OUTPUT: compiles an INI file into a compiled document file.
#include <clocale>
#include <string>
#include <vector>

#include "driver/allocator.h"
#include "driver/compile_run.h"
#include "platform/save_signals.h"

#ifdef _WIN32

// The wide entry point, so that every file name arrives as the UTF-16 the system was given.
int wmain(int argc, wchar_t** argv) {
  inic::ConfigureAllocator();
  std::setlocale(LC_ALL, "");
  try {
    std::vector<std::u16string> arguments;
    for (int i = 0; i < argc; ++i) {
      arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    }
    return inic::CompileRun(arguments);
  } catch (...) {
    if (argc <= 2) return 0;
    return inic::ReportFailure("read", reinterpret_cast<const char16_t*>(argv[1]));
  }
}

#else

#include "platform/path_encoding.h"

int main(int argc, char** argv) {
  inic::ConfigureAllocator();
  platform::InstallSaveSignalHandlers();
  // A file without a byte order mark is read in the codeset of the user's locale.
  std::setlocale(LC_ALL, "");
  try {
    std::vector<std::u16string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(platform::DecodeSystemBytes(argv[i]));
    return inic::CompileRun(arguments);
  } catch (...) {
    // The arguments could not be decoded: the input is named as it was given.
    if (argc <= 2) return 0;
    return inic::ReportFailure("read", argv[1]);
  }
}

#endif
