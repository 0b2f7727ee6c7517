// Running a program as a user would, for the end-to-end tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace test {

struct ProcessResult {
  int status = -1;  // the exit status, or minus the signal that ended the process
  std::string out;  // every byte written to standard output
  std::string err;  // every byte written to standard error
};

struct ProcessOptions {
  // NAME=value entries put into the test's environment, replacing those of the same name.
  std::vector<std::string> environment{};
  // Limits the process runs under; unset ones are inherited. POSIX only: RLIMIT_FSIZE (the run's
  // own output is caught through pipes, which no file-size limit applies to) and RLIMIT_AS.
  std::optional<std::uint64_t> file_size_limit{};
  std::optional<std::uint64_t> address_space_limit{};
  // A run that outlasts it is killed, and "[killed after the deadline]" ends its err. POSIX only.
  std::optional<std::chrono::seconds> deadline{};
};

// Runs program with arguments (raw bytes, so any file name can be passed) in the directory cwd,
// its standard input empty, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& cwd, const ProcessOptions& options = {});

#ifndef _WIN32
// Starts program in cwd without waiting, its standard input and error on /dev/null and its
// standard output on the descriptor output (-1: /dev/null).
pid_t StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& cwd, int output = -1);

// Forks a child that runs body and exits with its result, without waiting. Only the calling
// thread goes on in the child, so body must not need the test's other threads.
pid_t StartChild(const std::function<int()>& body);

// Waits for a started process: its exit status, or minus the signal that ended it.
int WaitProcess(pid_t pid);

// Ends the test's process by SIGALRM if it still runs seconds after this is made: a test that
// hangs then fails instead of holding up the suite.
class Deadline {
 public:
  explicit Deadline(unsigned seconds);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};
#endif

}  // namespace test
