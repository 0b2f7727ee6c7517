// Running a program as a user would, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct ProcessResult {
  int status = -1;  // the exit status, or minus the signal that ended the process
  std::string out;  // every byte written to standard output
  std::string err;  // every byte written to standard error
};

// Runs program with arguments (raw bytes, so any file name can be passed) in the directory cwd,
// with the test's environment plus the NAME=value entries of environment, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& cwd,
                         const std::vector<std::string>& environment = {});

}  // namespace test
