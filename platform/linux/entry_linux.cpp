// The entry point of every program on Linux.
#include <clocale>
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/path_encoding.h"
#include "platform/save_signals.h"

namespace {

std::vector<std::u16string> Arguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(platform::DecodeSystemBytes(argv[i]));
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::Program& program = platform::kProgram;
  program.prepare();
  if (program.save_signals) platform::InstallSaveSignalHandlers();
  // A file without a byte order mark is read in the codeset of the user's locale.
  std::setlocale(LC_ALL, "");
  if (program.undecodable == nullptr) return program.run(Arguments(argc, argv));
  try {
    return program.run(Arguments(argc, argv));
  } catch (...) {
    // The arguments could not be decoded: the first is named as it was given.
    return program.undecodable(argc, argc > 1 ? argv[1] : "");
  }
}
