// The compiler's one run: inic INPUT OUTPUT.
#pragma once

#include <string>
#include <vector>

namespace inic {

// Compiles the INI file named by arguments[1] into the compiled document file named by
// arguments[2], both taken relative to the current directory (arguments[0] is the program's
// name, later ones are ignored). Prints the result message and returns the exit status: 0 when
// the run comes to its end, whether or not the input could be opened; 1, with one line on
// standard error, when it cannot (a path too long, memory exhausted, an output that cannot be
// written). With fewer than two paths it does nothing and returns 0.
int CompileRun(const std::vector<std::u16string>& arguments);

}  // namespace inic
