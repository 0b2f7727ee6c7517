/*
 * Rethrows the exception being handled to sort it into a reason, then writes one line and returns
 * 2.
 */
#include <new>
#include <stdexcept>

#include <inic/platform/error_line.h>
#include <inic/tools/runs.h>

namespace inic::tools {

int ReportRunFailure(const char* program, const char* access, const char16_t* file) noexcept {
  const char* reason = "unexpected error";
  try {
    // Needs an exception in flight, as in the handler of RunReportingFailure; without one this
    // ends the program.
    throw;
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::length_error&) {
    reason = "too large to hold in memory";
  } catch (...) {
  }
  if (file == nullptr) {
    platform::WriteErrorLine({program, ": ", reason});
  } else {
    platform::WriteErrorLine({program, ": cannot ", access, " ", file, ": ", reason});
  }
  return 2;
}

}  // namespace inic::tools
