// POSIX only, as are the end-to-end tests that use it.
#ifndef _WIN32

#include <inic/tests/run_process.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test {
namespace {

// The exec calls want arrays of char* that end in a null pointer. The pointers lead into the given
// strings, which must outlive the result and stay unchanged while it is in use.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The test's environment with the NAME=value entries of extra put in.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string current = *entry;
    // The name keeps its '=', so an added "PATH=/x" replaces PATH but leaves an entry such as
    // "PATHS=..." alone.
    const std::string name = current.substr(0, current.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : extra) replaced |= added.starts_with(name);
    if (!replaced) strings.push_back(current);
  }
  strings.insert(strings.end(), extra.begin(), extra.end());
  return strings;
}

// Sets the soft and the hard limit alike, so an unprivileged program cannot raise it again.
// Without a value the inherited limit stays, and that counts as success.
bool SetLimit(int resource, const std::optional<std::uint64_t>& value) {
  if (!value) return true;
  const rlimit limit{static_cast<rlim_t>(*value), static_cast<rlim_t>(*value)};
  return ::setrlimit(resource, &limit) == 0;
}

// Reads both pipes to their ends, or until the deadline, when it kills pid.
void Drain(pid_t pid, int out, int err, const std::optional<std::chrono::seconds>& deadline,
           ProcessResult& result) {
  const auto end = std::chrono::steady_clock::now() + deadline.value_or(std::chrono::seconds(0));
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // A timeout of -1 makes poll wait without limit, which is the case when no deadline was given.
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(pid, SIGKILL);
        result.err += "[killed after the deadline]";
        break;
      }
      timeout = static_cast<int>(left.count());
    }
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed write end may show up as POLLHUP
      // alone, and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so -1 takes a finished pipe out of the set, and the
        // loop ends once both are -1.
        fds[i].fd = -1;
      }
    }
  }
  // Closes what is still open when the loop was left early, by the deadline or a poll error.
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& cwd, const ProcessOptions& options) {
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_strings = EnvironmentWith(options.environment);
  // All strings and pointer arrays are built before the fork, since allocating memory in the child
  // is not async-signal-safe.
  std::vector<char*> argv = NullTerminated(argv_strings);
  std::vector<char*> envp = NullTerminated(env_strings);
  const std::string directory = cwd.native();

  int out[2], err[2];
  // O_CLOEXEC keeps the pipe ends themselves out of the new program. The copies that dup2 makes on
  // 1 and 2 do not inherit the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    for (const int end : {out[0], out[1], err[0], err[1]}) ::close(end);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 ||
        ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    // The limits come last before execve. Exit status 126 means that the setup failed, 127 that
    // the program could not be started.
    if (!SetLimit(RLIMIT_FSIZE, options.file_size_limit) ||
        !SetLimit(RLIMIT_AS, options.address_space_limit)) {
      ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ProcessResult result;
  // The parent's write ends must be closed by now, or the pipes would never reach their end.
  // Draining comes before waiting, because a child that fills a pipe blocks until someone reads
  // it.
  Drain(pid, out[0], err[0], options.deadline, result);
  result.status = WaitProcess(pid);
  return result;
}

// Returns without waiting, so the caller has to reap the pid, for instance with WaitProcess. A
// negative output sends standard output to /dev/null; otherwise the caller's descriptor is used
// and remains the caller's to close.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& cwd, int output) {
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = NullTerminated(argv_strings);
  const std::string directory = cwd.native();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(output >= 0 ? output : null, 1) < 0 ||
        ::dup2(null, 2) < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

pid_t StartChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be written twice. Only the low 8 bits of the body's result reach the parent.
  if (pid == 0) ::_exit(body());
  return pid;
}

int WaitProcess(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // A death by signal comes back negative, so SIGKILL gives -9, while an exit status of 3 gives 3.
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SIGALRM ends the process by default when the time runs out. A process has only one alarm, so a
// second Deadline replaces the first, and the destruction of either cancels it.
Deadline::Deadline(unsigned seconds) {
  ::alarm(seconds);
}

Deadline::~Deadline() {
  ::alarm(0);
}

}  // namespace test

#endif
