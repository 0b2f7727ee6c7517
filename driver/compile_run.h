// The compiler's one run: inic INPUT OUTPUT.
#pragma once

#include <string>
#include <vector>

#include <inic/platform/error_line.h>

namespace inic {

// Compiles the INI file named by arguments[1] into the compiled document file named by
// arguments[2], both taken relative to the current directory (arguments[0] is the program's
// name, later ones are ignored). Prints the result message and returns the exit status: 0 when
// the run comes to its end, whether or not the input could be opened; 1, with one line on
// standard error, when it cannot (a path too long, memory exhausted, an output that cannot be
// written). A run whose output was put in place returns 0 whatever becomes of its message. With
// fewer than two paths it does nothing and returns 0. Never raises.
int CompileRun(const std::vector<std::u16string>& arguments) noexcept;

// For a handler of any exception: reports the exception being handled as the failure to access
// ("read" or "write") path, in the one line of a failed run, and returns the status 1. Allocates
// nothing, so it works when memory is exhausted.
int ReportFailure(const char* access, platform::LinePiece path) noexcept;

}  // namespace inic
