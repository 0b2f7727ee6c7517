// The entry point of every program on Windows: the wide one, so that every file name arrives as
// the UTF-16 the system was given (linked with -municode).
#include <cstddef>
#include <string>
#include <vector>

#include <inic/platform/entry.h>

int wmain(int argc, wchar_t** argv) {
  return inic::platform::RunProgram(
      argc,
      [&] {
        std::vector<std::u16string> arguments;
        arguments.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i) {
          arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
        }
        return arguments;
      },
      argc > 1 ? reinterpret_cast<const char16_t*>(argv[1]) : u"");
}
