// The entry point of every program on Linux: the arguments are the system's bytes.
#include <cstddef>
#include <string>
#include <vector>

#include <inic/platform/entry.h>
#include <inic/platform/path_encoding.h>

int main(int argc, char** argv) {
  return inic::platform::RunProgram(
      argc,
      [&] {
        std::vector<std::u16string> arguments;
        arguments.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i)
          arguments.push_back(inic::platform::DecodeSystemBytes(argv[i]));
        return arguments;
      },
      argc > 1 ? argv[1] : "");
}
