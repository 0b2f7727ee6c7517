// The entry point of every program on Windows: the wide one, so that every file name arrives as
// the UTF-16 the system was given (linked with -municode).
#include <clocale>
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/save_signals.h"

namespace {

std::vector<std::u16string> Arguments(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  }
  return arguments;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const platform::Program& program = platform::kProgram;
  program.prepare();
  if (program.save_signals) platform::InstallSaveSignalHandlers();
  std::setlocale(LC_ALL, "");
  if (program.undecodable == nullptr) return program.run(Arguments(argc, argv));
  try {
    return program.run(Arguments(argc, argv));
  } catch (...) {
    return program.undecodable(argc, argc > 1 ? reinterpret_cast<const char16_t*>(argv[1]) : u"");
  }
}
