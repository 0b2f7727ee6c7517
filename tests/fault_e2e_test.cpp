// The inic executable meeting faults as a user meets them: a full device, a file-size limit that
// cuts the compiled file short, a parent that is a file, inputs that are no files, too little
// memory. Each run ends with one clear message and its status, keeps the file that stood at the
// output path, and leaves no temporary file behind.
// POSIX only: the faults are made with POSIX limits, FIFOs and devices.
#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/stg/stream_length_error.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INIC_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define INIC_TEST_UNDER_ASAN 1
#endif

namespace {

namespace fs = std::filesystem;

// Limits that the child process runs under; unset ones are inherited.
struct Limits {
  std::optional<std::uint64_t> file_size;  // the run itself must not die of SIGXFSZ
  std::optional<std::uint64_t> address_space;
};

// Runs inic in cwd under limits. A run that outlasts a minute is killed and reported as killed.
test::ProcessResult RunInic(const std::vector<std::string>& arguments, const fs::path& cwd,
                            const Limits& limits) {
  return test::RunProcess(INIC_EXECUTABLE, arguments, cwd,
                          {.file_size_limit = limits.file_size,
                           .address_space_limit = limits.address_space,
                           .deadline = std::chrono::seconds(60)});
}

// UTF-16LE text with a byte order mark whose compiled file takes several of the writer's blocks.
std::string LargeInput() {
  std::u16string text;
  for (int s = 0; s < 700; ++s) {
    text += u"[section " + test::U16(std::to_string(s)) + u"]\r\n";
    for (int k = 0; k < 20; ++k) {
      text += u"key" + test::U16(std::to_string(k)) + u"=value \u00E9\u4E2D " +
              test::U16(std::to_string(s * k)) + u"\r\n";
    }
  }
  return "\xFF\xFE" + test::Utf16LeBytes(text);
}

const std::string kEarlierOutput = "an earlier compiled file, which no failed run may touch";

class InicFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(dir_ / "in.ini", Input());
    test::WriteBytes(dir_ / "out.bin", kEarlierOutput);
  }

  static const std::string& Input() {
    static const std::string input = LargeInput();
    return input;
  }

  // The scratch directory as the current directory reports it, links resolved.
  std::string Base() const { return fs::canonical(dir_.path()).native(); }

  test::ProcessResult Run(const std::vector<std::string>& arguments, const Limits& limits = {}) {
    return RunInic(arguments, dir_.path(), limits);
  }

  // The output that stood there, and nothing that a run may have left beside it.
  void ExpectEarlierOutputKept(const std::vector<std::string>& others = {}) const {
    EXPECT_EQ(test::ReadBytes(dir_ / "out.bin"), kEarlierOutput);
    std::vector<std::string> expected{"in.ini", "out.bin"};
    expected.insert(expected.end(), others.begin(), others.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::Listing(dir_.path()), expected);
  }

  test::ScratchDir dir_;
};

TEST_F(InicFaults, WriteCutShortByTheFileSizeLimitKeepsTheEarlierOutput) {
  // The same input compiled without a limit, for its size and its bytes.
  test::ScratchDir reference;
  test::WriteBytes(reference / "in.ini", Input());
  ASSERT_EQ(RunInic({"in.ini", "out.bin"}, reference.path(), {}).status, 0);
  const std::string compiled = test::ReadBytes(reference / "out.bin");
  const rlim_t size = compiled.size();
  constexpr rlim_t kBlock = 200000;  // the compiled file is written in blocks of this size
  ASSERT_GT(size, 2 * kBlock);

  const std::string failure = "inic: cannot write " + Base() + "/out.bin: File too large\n";
  // Nothing at all, inside the first field, at and around a block's end, `ulimit -f 64`, one
  // byte short.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{39}, kBlock - 1, kBlock, kBlock + 1,
                             rlim_t{64} << 10, size / 2, size - 1}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    const test::ProcessResult result = Run({"in.ini", "out.bin"}, {limit, std::nullopt});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, failure);
    ExpectEarlierOutputKept();
  }

  // A limit that the whole file fits in is no fault.
  const test::ProcessResult result = Run({"in.ini", "out.bin"}, {size, std::nullopt});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Compiled from " + Base() + "/in.ini \n\t to " + Base() + "/out.bin.\n");
  EXPECT_EQ(test::ReadBytes(dir_ / "out.bin"), compiled);
}

TEST_F(InicFaults, OutputThatCannotBeWrittenFailsWithoutLeavingAnything) {
  test::WriteBytes(dir_ / "plain", "a regular file");
  struct Case {
    std::string output;
    std::string printed;
    std::string reason;
  } const cases[] = {
      {"/dev/full", "/dev/full", "No space left on device"},
      // The parent is a regular file, and so holds no directories either.
      {"plain/out.bin", Base() + "/plain/out.bin", "Not a directory"},
      {"plain/a/out.bin", Base() + "/plain/a/out.bin", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const test::ProcessResult result = Run({"in.ini", c.output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "inic: cannot write " + c.printed + ": " + c.reason + "\n");
    EXPECT_EQ(test::ReadBytes(dir_ / "plain"), "a regular file");
    ExpectEarlierOutputKept({"plain"});
  }
}

TEST_F(InicFaults, InputThatIsNoFileFailsToOpenAndWritesNothing) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "directory");
  // A FIFO with no writer must not hold the run up; a directory cannot be read as a file.
  for (const std::string input : {"fifo", "directory"}) {
    SCOPED_TRACE(input);
    const test::ProcessResult result = Run({input, "out.bin"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Failed on open file " + Base() + "/" + input + ".\n");
    EXPECT_EQ(result.err, "");
    ExpectEarlierOutputKept({"directory", "fifo"});
  }
}

TEST_F(InicFaults, InputTooLargeForTheMemoryLimitFailsWithoutTouchingTheOutput) {
#ifdef INIC_TEST_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  constexpr rlim_t kLimit = rlim_t{256} << 20;
  // Files of zeros after a mark, made sparse: the UTF-16LE one cannot even be read into memory,
  // the UTF-8 one can, but not converted to UTF-16.
  struct Case {
    const char* name;
    std::string mark;
    std::uintmax_t size;
  } const cases[] = {
      {"big16.ini", "\xFF\xFE", std::uintmax_t{512} << 20},
      {"big8.ini", "\xEF\xBB\xBF", std::uintmax_t{160} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir_ / c.name, c.mark + test::Utf16LeBytes(u"[s]\r\nk=v\r\n"));
    fs::resize_file(dir_ / c.name, c.size);
    const test::ProcessResult result = Run({c.name, "out.bin"}, {std::nullopt, kLimit});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "inic: cannot read " + Base() + "/" + c.name + ": out of memory\n");
    fs::remove(dir_ / c.name);
    ExpectEarlierOutputKept();
  }

  // The same limit holds a small input.
  const test::ProcessResult result = Run({"in.ini", "small.bin"}, {std::nullopt, kLimit});
  EXPECT_EQ(result.status, 0) << result.err;
#endif
}

// Starts inic in cwd with its standard output on output (by default /dev/null) and its standard
// error on /dev/null.
pid_t StartInic(const std::vector<std::string>& arguments, const fs::path& cwd, int output = -1) {
  return test::StartProcess(INIC_EXECUTABLE, arguments, cwd, output);
}

int Shell(const std::string& command) {
  return std::system(("bash -c '" + command + "'").c_str());
}

TEST_F(InicFaults, OutputToAPipeByItsDeviceNameGoesDownThePipe) {
  ASSERT_EQ(Run({"in.ini", "compiled.bin"}).status, 0);
  const std::string compiled = test::ReadBytes(dir_ / "compiled.bin");
  test::ScratchDir captured;
  const std::string inic = std::string("\"") + INIC_EXECUTABLE + "\"";
  const std::string cd = "cd \"" + dir_.path().native() + "\" && ";
  // Standard output, then a descriptor of its own: each a pipe, which `cat` drains.
  ASSERT_EQ(
      Shell(cd + inic + " in.ini /dev/stdout | cat >\"" + (captured / "stdout").native() + "\""),
      0);
  ASSERT_EQ(Shell(cd + inic + " in.ini /dev/fd/3 3>&1 >/dev/null | cat >\"" +
                  (captured / "fd3").native() + "\""),
            0);
  // The message follows the compiled bytes on standard output.
  EXPECT_EQ(test::ReadBytes(captured / "stdout"),
            compiled + "Compiled from " + Base() + "/in.ini \n\t to /dev/stdout.\n");
  EXPECT_EQ(test::ReadBytes(captured / "fd3"), compiled);
  fs::remove(dir_ / "compiled.bin");
  ExpectEarlierOutputKept();
}

TEST_F(InicFaults, StandardOutputThatIsAFileTakesTheCompiledBytesBeforeTheMessage) {
  ASSERT_EQ(Run({"in.ini", "compiled.bin"}).status, 0);
  const std::string compiled = test::ReadBytes(dir_ / "compiled.bin");
  fs::remove(dir_ / "compiled.bin");
  test::ScratchDir captured;
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    // Redirected with ">", and with ">>" onto a log that holds a line already.
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(name) + (append ? " >>" : " >"));
      const fs::path file = captured / "log";
      const std::string before = append ? "an earlier line\n" : "";
      test::WriteBytes(file, before);
      const int fd = ::open(file.c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC) | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      const pid_t pid = StartInic({"in.ini", name}, dir_.path(), fd);
      ::close(fd);
      EXPECT_EQ(test::WaitProcess(pid), 0);
      EXPECT_EQ(test::ReadBytes(file),
                before + compiled + "Compiled from " + Base() + "/in.ini \n\t to " + name + ".\n");
      EXPECT_EQ(test::Listing(captured.path()), std::vector<std::string>{"log"});
    }
  }
  ExpectEarlierOutputKept();
}

TEST_F(InicFaults, OutputThatIsTheInputIsRefusedWithoutTouchingIt) {
  fs::create_symlink("in.ini", dir_ / "link.ini");
  fs::create_hard_link(dir_ / "in.ini", dir_ / "hard.ini");
  fs::create_directory(dir_ / "sub");
  // By its own name, by other paths to it, through a symbolic link and by a second name.
  const struct {
    const char* output;
    const char* printed;
  } cases[] = {{"in.ini", "in.ini"},
               {"./in.ini", "in.ini"},
               {"sub/../in.ini", "in.ini"},
               {"link.ini", "link.ini"},
               {"hard.ini", "hard.ini"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const test::ProcessResult result = Run({"in.ini", c.output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "inic: cannot write " + Base() + "/" + c.printed + ": it is the input file\n");
    EXPECT_EQ(test::ReadBytes(dir_ / "in.ini"), Input());
    ExpectEarlierOutputKept({"hard.ini", "link.ini", "sub"});
  }
}

TEST_F(InicFaults, FileSizeLimitBelowTheNewSizeIsRefusedBeforeAnInPlaceSaveTouchesTheFile) {
  // A second name makes the output one that is written in place.
  fs::create_hard_link(dir_ / "out.bin", dir_ / "other.bin");
  for (const rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{64} << 10}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    const test::ProcessResult result = Run({"in.ini", "out.bin"}, {limit, std::nullopt});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "inic: cannot write " + Base() + "/out.bin: File too large\n");
    EXPECT_EQ(test::ReadBytes(dir_ / "other.bin"), kEarlierOutput);
    ExpectEarlierOutputKept({"other.bin"});
  }
}

TEST_F(InicFaults, CompileWhoseMessageHasNoReaderStillSucceeds) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);  // nobody will read the message
  const pid_t pid = StartInic({"in.ini", "new.bin"}, dir_.path(), ends[1]);
  ::close(ends[1]);
  EXPECT_EQ(test::WaitProcess(pid), 0);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "new.bin"));
  fs::remove(dir_ / "new.bin");
  ExpectEarlierOutputKept();
}

TEST_F(InicFaults, FifoWhoseReaderQuitsEndsTheRunWithBrokenPipe) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Open for writing as well, so that its read waits for the run's first bytes.
  const int reader = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(reader, 0);
  // A reader that takes a little and quits, while the compiled file is far from written.
  const pid_t quitter = test::StartChild([reader] {
    char some[100];
    (void)::read(reader, some, sizeof some);
    return 0;
  });
  ::close(reader);
  const test::ProcessResult result = Run({"in.ini", "fifo"});
  test::WaitProcess(quitter);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "inic: cannot write " + Base() + "/fifo: Broken pipe\n");
  ExpectEarlierOutputKept({"fifo"});
}

// inic, and inic-check -o, which saves as inic does.
TEST_F(InicFaults, SignalsAtAnyMomentOfACompileLeaveTheEarlierOutputAndNoTemporary) {
  // Megabytes to write, so that many moments fall inside the save.
  std::string text = "\xEF\xBB\xBF";
  for (int s = 0; s < 2500; ++s) {
    text += "[section " + std::to_string(s) + "]\n";
    for (int k = 0; k < 20; ++k)
      text += "key" + std::to_string(k) + "=" + std::string(100, 'x') + "\n";
  }
  test::WriteBytes(dir_ / "in.ini", text);
  const struct {
    const char* program;
    std::vector<std::string> arguments;  // out.bin last, replaced for the timed run
    int rounds;
    unsigned late;  // the moments fall in the last 1/late of the run, where its save is
  } programs[] = {{INIC_EXECUTABLE, {"in.ini", "out.bin"}, 20, 1},
                  {INIC_CHECK_EXECUTABLE, {"in.ini", "-o", "out.bin"}, 8, 2}};
  for (const auto& program : programs) {
    SCOPED_TRACE(program.program);
    std::vector<std::string> timed = program.arguments;
    timed.back() = "compiled.bin";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(test::RunProcess(program.program, timed, dir_.path()).status, 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    // A rename puts only complete files in place, so the size tells a complete one.
    const auto compiled = fs::file_size(dir_ / "compiled.bin");
    fs::remove(dir_ / "compiled.bin");

    std::mt19937 random(std::random_device{}());
    int ended_by_signal = 0;
    for (int round = 0; round < program.rounds; ++round) {
      const int signal_number =
          std::array{SIGTERM, SIGINT, SIGHUP}[static_cast<unsigned>(round) % 3];
      // Every other round the output has a second name, and is written in place.
      const bool in_place = round % 2 == 1;
      const auto whole = static_cast<unsigned>(span.count());
      const unsigned early = whole - whole / program.late;
      const auto moment = std::chrono::microseconds(early + random() % (whole - early));
      SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " +
                   std::to_string(moment.count()) + " us" + (in_place ? ", in place" : ""));
      if (in_place) fs::create_hard_link(dir_ / "out.bin", dir_ / "other.bin");
      const pid_t pid = test::StartProcess(program.program, program.arguments, dir_.path());
      std::this_thread::sleep_for(moment);
      ::kill(pid, signal_number);
      const int status = test::WaitProcess(pid);
      // Either the signal ended it, or the compile was done before it came.
      if (status < 0) {
        EXPECT_EQ(-status, signal_number);
        ++ended_by_signal;
      } else {
        EXPECT_EQ(status, 0);
      }
      const auto now = fs::file_size(dir_ / "out.bin");
      if (now != compiled) {
        EXPECT_EQ(test::ReadBytes(dir_ / "out.bin"), kEarlierOutput);
      }
      if (in_place) {
        EXPECT_EQ(test::ReadBytes(dir_ / "other.bin"), test::ReadBytes(dir_ / "out.bin"));
        fs::remove(dir_ / "other.bin");
      }
      test::WriteBytes(dir_ / "out.bin", kEarlierOutput);
      ExpectEarlierOutputKept();
    }
    EXPECT_GT(ended_by_signal, 0);
  }
}

// inic-dump -o saves as inic does: the same refusals, the system's reasons, no temporary left,
// and signals that leave the earlier text or the whole new one.
TEST_F(InicFaults, DumpOutputFailsWithTheSystemsReasonAndLeavesNoTemporary) {
  ASSERT_EQ(Run({"in.ini", "in.bin"}).status, 0);
  fs::remove(dir_ / "out.bin");
  const auto dump = [&](const std::vector<std::string>& arguments, const Limits& limits = {}) {
    return test::RunProcess(
        INIC_DUMP_EXECUTABLE, arguments, dir_.path(),
        {.file_size_limit = limits.file_size, .deadline = std::chrono::seconds(60)});
  };
  ASSERT_EQ(dump({"in.bin", "-o", "reference.ini"}).status, 0);
  const std::string text = test::ReadBytes(dir_ / "reference.ini");
  fs::create_directory(dir_ / "directory");
  test::WriteBytes(dir_ / "out.ini", "earlier text");
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::uint64_t> file_size_limit;
    std::string message;
  } cases[] = {
      {{"in.bin", "-o", "out.ini"}, 1000, "cannot write out.ini: File too large"},
      {{"in.bin", "-o", "directory"}, std::nullopt, "cannot write directory: Is a directory"},
      {{"in.bin", "-o", "in.bin"}, std::nullopt, "cannot write in.bin: it is the input file"},
      {{"in.bin", "-o", "/dev/full"},
       std::nullopt,
       "cannot write /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const test::ProcessResult result = dump(c.arguments, {c.file_size_limit, std::nullopt});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "inic-dump: " + c.message + "\n");
    EXPECT_EQ(test::ReadBytes(dir_ / "out.ini"), "earlier text");
    EXPECT_EQ(test::Listing(dir_.path()), (std::vector<std::string>{"directory", "in.bin", "in.ini",
                                                                    "out.ini", "reference.ini"}));
  }

  // SIGINT at any moment of a save: the earlier text or the whole new one, and no temporary.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(dump({"in.bin", "-o", "timed.ini"}).status, 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  fs::remove(dir_ / "timed.ini");
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 10; ++round) {
    // Every other round the output has a second name, and is written in place.
    const bool in_place = round % 2 == 1;
    const auto moment = std::chrono::microseconds(random() % static_cast<unsigned>(span.count()));
    SCOPED_TRACE("SIGINT after " + std::to_string(moment.count()) + " us" +
                 (in_place ? ", in place" : ""));
    if (in_place) fs::create_hard_link(dir_ / "out.ini", dir_ / "other.ini");
    const pid_t pid =
        test::StartProcess(INIC_DUMP_EXECUTABLE, {"in.bin", "-o", "out.ini"}, dir_.path());
    std::this_thread::sleep_for(moment);
    ::kill(pid, SIGINT);
    const int status = test::WaitProcess(pid);
    EXPECT_TRUE(status == -SIGINT || status == 0) << status;
    const std::string now = test::ReadBytes(dir_ / "out.ini");
    EXPECT_TRUE(now == "earlier text" || now == text);
    if (in_place) {
      EXPECT_EQ(test::ReadBytes(dir_ / "other.ini"), now);
      fs::remove(dir_ / "other.ini");
    }
    test::WriteBytes(dir_ / "out.ini", "earlier text");
    EXPECT_EQ(test::Listing(dir_.path()), (std::vector<std::string>{"directory", "in.bin", "in.ini",
                                                                    "out.ini", "reference.ini"}));
  }
}

TEST_F(InicFaults, RunsAtOnceIntoOneNewDirectoryTreeAllSucceed) {
  test::WriteBytes(dir_ / "small.ini", "\xEF\xBB\xBF[s]\nk=v\n");
  int failed = 0;
  for (int round = 0; round < 100; ++round) {
    pid_t runs[4];
    for (int i = 0; i < 4; ++i) {
      runs[i] =
          StartInic({"small.ini", "tree/a/b/c/out" + std::to_string(i) + ".bin"}, dir_.path());
    }
    for (const pid_t pid : runs) {
      if (test::WaitProcess(pid) != 0) ++failed;
    }
    EXPECT_EQ(test::Listing(dir_ / "tree/a/b/c"),
              (std::vector<std::string>{"out0.bin", "out1.bin", "out2.bin", "out3.bin"}));
    fs::remove_all(dir_ / "tree");
  }
  EXPECT_EQ(failed, 0);
}

TEST_F(InicFaults, OutputPathsUpToTheSystemLimitAreWritten) {
  test::WriteBytes(dir_ / "small.ini", "\xEF\xBB\xBF[s]\nk=v\n");
  for (const std::size_t length : {std::size_t{4082}, std::size_t{4089}, std::size_t{4095}}) {
    SCOPED_TRACE(length);
    std::string path = Base();
    while (path.size() + 1 + 200 + 1 + 20 < length) path += "/" + std::string(200, 'd');
    path += "/" + std::string(length - path.size() - 1, 'f');
    ASSERT_EQ(path.size(), length);
    for (int run = 0; run < 2; ++run) {  // made, then replaced
      const test::ProcessResult result = Run({"small.ini", path});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, "Compiled from " + Base() + "/small.ini \n\t to " + path + ".\n");
      EXPECT_EQ(test::Listing(fs::path(path).parent_path()),
                std::vector<std::string>{fs::path(path).filename()});
    }
    fs::remove_all(dir_ / std::string(200, 'd'));
  }
  // One byte more, in characters of three bytes each, no longer fits the system.
  const std::string wide = Base() + "/" + [] {
    std::string name;
    while (name.size() < 4100) name += "\xE4\xB8\xAD";
    return name;
  }();
  const test::ProcessResult result = Run({"small.ini", wide});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "inic: cannot write " + wide + ": path too long\n");
  fs::remove(dir_ / "small.ini");
  ExpectEarlierOutputKept();
}

#ifndef INIC_TEST_UNDER_ASAN
// Makes name a sparse file of size bytes that begins with head; false when the file system
// cannot hold a file that large.
bool SparseFile(const fs::path& file, const std::string& head, std::uintmax_t size) {
  test::WriteBytes(file, head);
  std::error_code error;
  fs::resize_file(file, size, error);
  return !error;
}

// Bytes of memory the system could give without swapping, 0 when it does not say.
std::uintmax_t AvailableMemory() {
  const std::string info = test::ReadBytes("/proc/meminfo");
  const auto at = info.find("MemAvailable:");
  return at == std::string::npos ? 0 : std::stoull(info.substr(at + 13)) * 1024;
}
#endif

// A readable file is compiled or refused for want of memory, in every encoding; never taken for
// one that cannot be opened. The limit keeps the run from really holding gigabytes.
TEST_F(InicFaults, FileOfTheSizeThatIsAlsoTheErrorSentinelIsReadInEveryEncoding) {
#ifdef INIC_TEST_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  for (const std::string mark : {"\xFF\xFE", "\xEF\xBB\xBF", ""}) {
    SCOPED_TRACE("mark of " + std::to_string(mark.size()) + " bytes");
    if (!SparseFile(dir_ / "max.ini", mark + "[s]\nk=v\n", 0xFFFFFFFFu)) {
      GTEST_SKIP() << "the file system cannot hold a file of 4 GiB - 1 bytes";
    }
    const test::ProcessResult result = Run({"max.ini", "out.bin"}, {std::nullopt, rlim_t{1} << 30});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "inic: cannot read " + Base() + "/max.ini: out of memory\n");
    fs::remove(dir_ / "max.ini");
    ExpectEarlierOutputKept();
  }
#endif
}

// Text beyond 2 GiB in a byte encoding takes the route UTF-16 text takes: here, with room to
// read the file but not to decode it, out of memory (or, for a line too long to convert in one
// call, too large).
TEST_F(InicFaults, ByteEncodedTextBeyond2GiBIsDecodedNotRefusedAsUnreadable) {
#ifdef INIC_TEST_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  constexpr std::uintmax_t kSize = (std::uintmax_t{2} << 30) + (std::uintmax_t{1} << 20);
  // Each run really reads its 2 GiB, which takes seconds: only on request.
  if (std::getenv("INIC_TEST_LARGE_FILES") == nullptr) {
    GTEST_SKIP() << "set INIC_TEST_LARGE_FILES=1 to read files of over 2 GiB (2 GiB of memory, "
                    "about 10 s)";
  }
  if (AvailableMemory() < (std::uintmax_t{6} << 30)) {
    GTEST_SKIP() << "reading a file of over 2 GiB needs that much free memory";
  }
  for (const std::string mark : {"\xEF\xBB\xBF", ""}) {
    SCOPED_TRACE("mark of " + std::to_string(mark.size()) + " bytes");
    if (!SparseFile(dir_ / "big.ini", mark + "[s]\nk=v\n", kSize)) {
      GTEST_SKIP() << "the file system cannot hold a file of over 2 GiB";
    }
    const test::ProcessResult result = Run({"big.ini", "out.bin"}, {std::nullopt, rlim_t{3} << 30});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    const std::string prefix = "inic: cannot read " + Base() + "/big.ini: ";
    EXPECT_TRUE(result.err == prefix + "out of memory\n" ||
                result.err == prefix + "too large to hold in memory\n")
        << result.err;
    fs::remove(dir_ / "big.ini");
    ExpectEarlierOutputKept();
  }
#endif
}

}  // namespace

#endif
