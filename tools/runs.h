// The runs of inic-check, inic-dump and inic-update: arguments in (the program's name first),
// exit status out.
#pragma once

#include <string>
#include <vector>

namespace inic::tools {

int CheckRun(const std::vector<std::u16string>& arguments);
int DumpRun(const std::vector<std::u16string>& arguments);
int UpdateRun(const std::vector<std::u16string>& arguments);

// For a run that memory ran out on (the exception being handled): one line on standard error,
// naming the file it was reading or writing (access: "read" or "write") when there is one, made
// without allocating. Returns the status of a file that cannot be read.
int ReportRunFailure(const char* program, const char* access, const char16_t* file) noexcept;

// run(current, access), which keeps current and access on the file it reads or writes, with what
// escapes it (memory run out) reported as ReportRunFailure reports it. The status to end with.
template <class Run>
int RunReportingFailure(const char* program, const Run& run) {
  const char16_t* current = nullptr;
  const char* access = "read";
  try {
    return run(current, access);
  } catch (...) {
    return ReportRunFailure(program, access, current);
  }
}

// A name as the user gave it, for messages: the bytes it came from.
std::string Shown(const std::u16string& name);

}  // namespace inic::tools
