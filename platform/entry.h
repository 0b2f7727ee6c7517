// A program's entry point belongs to its platform's port: main with the system's bytes on Linux,
// wmain with the UTF-16 the system was given on Windows. The port sets the process up, turns the
// arguments into UTF-16 and runs the program, which says what it does in its Program.
#pragma once

#include <clocale>
#include <string>
#include <vector>

#include <inic/platform/error_line.h>
#include <inic/platform/save_signals.h>

namespace inic::platform {

struct Program {
  // Called first, before anything allocates: the allocator's settings.
  void (*prepare)();
  // Whether the port installs InstallSaveSignalHandlers before the run.
  bool save_signals;
  // The run, with every argument (the program's name first) as UTF-16; its status is the
  // process's.
  int (*run)(const std::vector<std::u16string>& arguments);
  // The status when the arguments could not be made (memory ran out), given their count and the
  // first one after the program's name as the system gave it (empty when there is none). Null:
  // the failure ends the process as any uncaught exception does.
  int (*undecodable)(int count, LinePiece first);
};

// Each program defines it once; its platform's entry point runs it.
extern const Program kProgram;

// What every port's entry point does with kProgram, given the argument count, a function that
// makes the arguments and the first one after the program's name as the system gave it.
template <class MakeArguments>
int RunProgram(int count, MakeArguments make_arguments, LinePiece first) {
  const Program& program = kProgram;
  program.prepare();
  if (program.save_signals) InstallSaveSignalHandlers();
  // A file without a byte order mark is read in the codeset of the user's locale, and the
  // system's error texts come in its language; no other category is used, and each one set costs
  // a locale file to open at start.
  std::setlocale(LC_CTYPE, "");
#if defined(LC_MESSAGES)
  std::setlocale(LC_MESSAGES, "");
#endif
  if (program.undecodable == nullptr) return program.run(make_arguments());
  try {
    return program.run(make_arguments());
  } catch (...) {
    return program.undecodable(count, first);
  }
}

}  // namespace inic::platform
