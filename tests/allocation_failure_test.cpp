// Failing each allocation in turn, once and from then on, in the manner of SQLite's tests: every
// run of the compiler ends with its status and at most its one line, and every library call
// ends with its result or std::bad_alloc, the document as it was and no file left behind.
// POSIX only: the executable is swept with an LD_PRELOAD library, the library calls with the
// test executable's own operator new.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/ini/parallel_parse.h>
#include <inic/platform/file_api.h>
#include <inic/platform/page_touch.h>
#include <inic/platform/processors.h>
#include <inic/platform/unique_handle.h>
#include <inic/stg/compiled_document.h>
#include <inic/stg/memory_writer.h>
#include <inic/stg/parallel_load.h>
#include <inic/stg/parallel_save.h>
#include <inic/tests/allocation_counter.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;

// More allocations than any of these operations makes: a sweep that gets here has gone wrong.
constexpr std::uint64_t kMostAllocations = 5000;

const std::string kUtf8Text = "\xEF\xBB\xBF[s]\r\na=1\r\nb=\xC3\xA9t\xC3\xA9\r\n[t]\r\nk=v\r\n";
const std::string kUtf16Text =
    "\xFF\xFE" + test::Utf16LeBytes(u"[s]\r\na=1\r\n[t]\r\nk=\u00E9\r\n");

#ifdef INIC_ALLOCATION_FAILURE_SHIM

// A thread the run asked for: the allocations made by then, and by the time it began to run (0
// when it never did).
struct ThreadStart {
  std::uint64_t asked = 0;
  std::uint64_t began = 0;
};

// A program run with its Nth allocation failing, on whichever thread it falls; made tells how
// many it made in all (0 when it never got to say), starts the threads it asked for. A run that
// outlasts the deadline is killed: a hang is a failure.
struct FailedRun {
  test::ProcessResult result;
  std::uint64_t made = 0;
  std::vector<ThreadStart> starts;
};

FailedRun RunWithFailure(const fs::path& dir, std::uint64_t n, bool persistent,
                         const char* program = INIC_EXECUTABLE,
                         const std::vector<std::string>& arguments = {"in.ini", "out.bin"}) {
  const fs::path count = dir.parent_path() / (dir.filename().native() + ".count");
  const fs::path starts = dir.parent_path() / (dir.filename().native() + ".starts");
  FailedRun run;
  run.result = test::RunProcess(
      program, arguments, dir,
      {.environment = {std::string("LD_PRELOAD=") + INIC_ALLOCATION_FAILURE_SHIM,
                       "INIC_FAIL_ALLOCATION=" + std::to_string(n),
                       std::string("INIC_FAIL_PERSISTENTLY=") + (persistent ? "1" : "0"),
                       "INIC_ALLOCATION_COUNT_FILE=" + count.native(),
                       "INIC_THREAD_START_FILE=" + starts.native()},
       .deadline = std::chrono::seconds(30)});
  if (fs::exists(count)) run.made = std::stoull(test::ReadBytes(count));
  if (fs::exists(starts)) {
    std::istringstream lines(test::ReadBytes(starts));
    for (ThreadStart start; lines >> start.asked >> start.began;) run.starts.push_back(start);
  }
  fs::remove(count);
  fs::remove(starts);
  return run;
}

#endif

TEST(AllocationFailures, EveryFailedAllocationOfACompileEndsInItsStatusAndOneLine) {
#ifndef INIC_ALLOCATION_FAILURE_SHIM
  GTEST_SKIP() << "a sanitizer's allocator does not let a preloaded one in; the in-process "
                  "sweeps of the library calls carry the sanitizer's checks";
#else
  for (const std::string& input : {kUtf8Text, kUtf16Text}) {
    test::ScratchDir dir;
    test::WriteBytes(dir / "in.ini", input);
    const std::string base = fs::canonical(dir.path()).native();
    const test::ProcessResult reference =
        test::RunProcess(INIC_EXECUTABLE, {"in.ini", "out.bin"}, dir.path());
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string compiled = test::ReadBytes(dir / "out.bin");
    const std::regex failure("inic: cannot (read (in\\.ini|" + base + "/in\\.ini)|write " + base +
                             "/out\\.bin): out of memory\n");
    for (const bool persistent : {false, true}) {
      std::uint64_t n = 1;
      for (; n < kMostAllocations; ++n) {
        SCOPED_TRACE((persistent ? "from allocation " : "allocation ") + std::to_string(n));
        fs::remove(dir / "out.bin");
        const FailedRun run = RunWithFailure(dir.path(), n, persistent);
        const test::ProcessResult& r = run.result;
        if (r.status == 0) {
          // Done: a message that could not be printed is no failure of the compile.
          EXPECT_EQ(test::ReadBytes(dir / "out.bin"), compiled);
          EXPECT_TRUE(r.out.empty() || r.out == reference.out) << r.out;
          EXPECT_EQ(r.err, "");
          EXPECT_EQ(test::Listing(dir.path()), (std::vector<std::string>{"in.ini", "out.bin"}));
        } else {
          ASSERT_EQ(r.status, 1) << r.err;
          EXPECT_TRUE(std::regex_match(r.err, failure)) << r.err;
          EXPECT_EQ(r.out, "");
          EXPECT_EQ(test::Listing(dir.path()), (std::vector<std::string>{"in.ini"}));
        }
        if (run.made < n) break;
      }
      EXPECT_LT(n, kMostAllocations);
      EXPECT_GT(n, 50u);  // the sweep reached the compile itself
    }
  }
#endif
}

// inic-check, inic-dump and inic-update, each allocation failing in turn: the run completes as it
// would have, or says in one line that memory ran out (naming the file when it had one) with the
// status of a file it cannot read; a dump or an update leaves its whole output or none, and no
// temporary.
TEST(AllocationFailures, EveryFailedAllocationOfTheToolsEndsInItsStatusAndOneLine) {
#ifndef INIC_ALLOCATION_FAILURE_SHIM
  GTEST_SKIP() << "a sanitizer's allocator does not let a preloaded one in";
#else
  test::ScratchDir dir;
  test::WriteBytes(dir / "en.ini", kUtf8Text);
  test::WriteBytes(dir / "de.ini", kUtf16Text);
  ASSERT_EQ(test::RunProcess(INIC_EXECUTABLE, {"en.ini", "en.bin"}, dir.path()).status, 0);
  struct Tool {
    const char* program;
    std::vector<std::string> arguments;
    std::string failure;               // the pattern of the one line
    std::vector<std::string> listing;  // the files of a completed run
  } const tools[] = {
      {INIC_CHECK_EXECUTABLE,
       {"--reference", "en.ini", "de.ini"},
       "inic-check: (cannot read (en|de)\\.ini: )?out of memory\n",
       {"de.ini", "en.bin", "en.ini"}},
      // Checked and compiled in one run.
      {INIC_CHECK_EXECUTABLE,
       {"--reference", "en.ini", "-o", "out.ini", "de.ini"},
       "inic-check: (cannot (read (en|de)\\.ini|write out\\.ini): )?out of memory\n",
       {"de.ini", "en.bin", "en.ini", "out.ini"}},
      {INIC_DUMP_EXECUTABLE,
       {"en.bin", "-o", "out.ini"},
       "inic-dump: (cannot (read en\\.bin|write out\\.ini): )?out of memory\n",
       {"de.ini", "en.bin", "en.ini", "out.ini"}},
      // The source's section s has a key more than the translation's.
      {INIC_UPDATE_EXECUTABLE,
       {"en.ini", "de.ini", "-o", "out.ini"},
       "inic-update: (cannot (read (en|de)\\.ini|write out\\.ini): )?out of memory\n",
       {"de.ini", "en.bin", "en.ini", "out.ini"}},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.program);
    const test::ProcessResult reference =
        test::RunProcess(tool.program, tool.arguments, dir.path());
    const std::string written =
        fs::exists(dir / "out.ini") ? test::ReadBytes(dir / "out.ini") : std::string();
    // The run has something to say or write.
    ASSERT_NE(reference.out + reference.err + written, "");
    const std::regex failure(tool.failure);
    for (const bool persistent : {false, true}) {
      std::uint64_t n = 1;
      for (; n < kMostAllocations; ++n) {
        SCOPED_TRACE((persistent ? "from allocation " : "allocation ") + std::to_string(n));
        fs::remove(dir / "out.ini");
        const FailedRun run =
            RunWithFailure(dir.path(), n, persistent, tool.program, tool.arguments);
        const test::ProcessResult& r = run.result;
        if (r.status == reference.status) {
          EXPECT_EQ(r.out, reference.out);
          EXPECT_EQ(r.err, reference.err);
          EXPECT_EQ(test::Listing(dir.path()), tool.listing);
          if (!written.empty()) {
            EXPECT_EQ(test::ReadBytes(dir / "out.ini"), written);
          }
        } else {
          ASSERT_EQ(r.status, 2) << r.err;
          // The one line comes last; the whole lines said before memory ran out, and what was
          // printed, are as they would have been.
          const std::size_t last = r.err.rfind('\n', r.err.empty() ? 0 : r.err.size() - 2) + 1;
          const std::string said = r.err.substr(0, last);
          EXPECT_TRUE(std::regex_match(r.err.substr(last), failure)) << r.err;
          EXPECT_EQ(reference.err.substr(0, said.size()), said);
          EXPECT_EQ(reference.out.substr(0, r.out.size()), r.out);
          EXPECT_EQ(test::Listing(dir.path()),
                    (std::vector<std::string>{"de.ini", "en.bin", "en.ini"}));
        }
        if (run.made < n) break;
      }
      EXPECT_LT(n, kMostAllocations);
      EXPECT_GT(n, 20u);  // the sweep reached the work itself
    }
  }
#endif
}

#ifdef INIC_ALLOCATION_FAILURE_SHIM

// Text just large enough for every threaded path: over 8 MiB, so that the read buffer's pages
// are touched on threads and the parse runs in pieces, and over 8192 keys, so that the save runs
// on threads; its compiled file, over 6 MiB, loads on three, so that a thread can fail to start
// after another has. UTF-8 of three bytes a character keeps the compiled file small; the UTF-16
// text is parsed in place.
std::string LargeText(bool utf16) {
  std::string text = utf16 ? "\xFF\xFE" : "\xEF\xBB\xBF";
  // ASCII, as UTF-16LE for the UTF-16 text.
  const auto add = [&](std::string_view ascii) {
    for (const char c : ascii) {
      text += c;
      if (utf16) text += '\0';
    }
  };
  std::string cjk;
  for (int i = 0; i < 340; ++i) cjk += "\xE4\xB8\xAD";
  const std::string ascii(470, 'x');
  for (int s = 0; s < 64; ++s) {
    add("[section " + std::to_string(s) + "]\n");
    for (int k = 0; k < 140; ++k) {
      add("key" + std::to_string(k) + "=");
      if (utf16) {
        add(ascii);
      } else {
        text += cjk;
      }
      add("\n");
    }
  }
  return text;
}

std::string EscapedForRegex(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Where a run over a large input is failed, once: every allocation from each thread start (the
// room for the threads and the thread's own state come just before it is asked for) until the
// thread has begun its work, and 200 more spread over the run. A whole sweep would take too
// long, and the count varies from run to run with the threads.
std::vector<std::uint64_t> FailPoints(const FailedRun& reference, bool persistent) {
  constexpr std::uint64_t kBefore = 4;
  constexpr std::uint64_t kAfter = 4;
  constexpr std::uint64_t kSpread = 200;
  std::vector<std::uint64_t> points;
  const auto range = [&](std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t n = std::max<std::uint64_t>(from, 1); n <= to; ++n) points.push_back(n);
  };
  for (const ThreadStart& start : reference.starts) {
    const std::uint64_t first = start.asked > kBefore ? start.asked - kBefore : 1;
    if (persistent) {
      // From each allocation of the start on: the start and everything after it fail.
      range(first, start.asked);
      continue;
    }
    range(first, start.asked + kAfter);
    if (start.began != 0) range(start.began - std::min(start.began, kBefore), start.began + kAfter);
  }
  if (!persistent) {
    for (std::uint64_t i = 1; i <= kSpread; ++i)
      points.push_back(reference.made * i / (kSpread + 1));
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (!points.empty() && points.front() == 0) points.erase(points.begin());
  return points;
}

// A program over a large input, and what each of its runs may end in.
struct LargeRun {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  const char* output;     // the file the run writes, which holds kEarlier before it; or none
  int failure_status;     // the status of a run that ran out of memory
  std::string failure;    // the pattern of its one line; BASE stands for the directory
  std::string completed;  // the pattern of the standard output of a run that completed
};

constexpr std::string_view kEarlier = "an earlier file";

// Whether file holds bytes; read in one piece, as the files are large.
bool Holds(const fs::path& file, std::string_view bytes) {
  std::error_code error;
  if (fs::file_size(file, error) != bytes.size() || error) return false;
  std::ifstream in(file, std::ios::binary);
  std::string held(bytes.size(), '\0');
  in.read(held.data(), static_cast<std::streamsize>(held.size()));
  return in && held == bytes;
}

// The run with its nth allocation failing, in dir, judged: "" when it ended as allowed: status 0
// with what the run without failures gives (compiled, in its output), or the status of running
// out of memory with its one line, nothing on standard output and the output as it was; either
// way no temporary file left.
std::string Judge(const LargeRun& run, const fs::path& dir, std::uint64_t n, bool persistent,
                  const std::string& compiled) {
  const std::vector<std::string> listing = test::Listing(dir);
  const std::string base = EscapedForRegex(fs::canonical(dir).native());
  const auto pattern = [&](std::string text) {
    for (std::size_t at; (at = text.find("BASE")) != std::string::npos;) text.replace(at, 4, base);
    return std::regex(text);
  };
  const FailedRun failed = RunWithFailure(dir, n, persistent, run.program, run.arguments);
  const test::ProcessResult& r = failed.result;
  std::string verdict;
  if (r.status == 0) {
    if (!r.err.empty() || !std::regex_match(r.out, pattern(run.completed))) verdict = "completed";
    if (run.output != nullptr && !Holds(dir / run.output, compiled)) {
      verdict = "completed with other output";
    }
  } else if (r.status == run.failure_status) {
    if (!r.out.empty() || !std::regex_match(r.err, pattern(run.failure))) verdict = "failed";
    if (run.output != nullptr && !Holds(dir / run.output, kEarlier)) {
      verdict = "failed but changed the output";
    }
  } else {
    verdict = "status " + std::to_string(r.status);
  }
  if (test::Listing(dir) != listing) verdict += " and left files behind";
  if (run.output != nullptr) test::WriteBytes(dir / run.output, kEarlier);
  for (const std::string& name : test::Listing(dir)) {
    if (std::find(listing.begin(), listing.end(), name) == listing.end()) fs::remove(dir / name);
  }
  if (verdict.empty()) return verdict;
  return verdict + " (" + (persistent ? "from allocation " : "allocation ") + std::to_string(n) +
         "): out " + r.out.substr(0, 200) + " err " + r.err.substr(0, 200);
}

#endif

// A program and library calls over inputs that take every threaded path, with the allocations
// around each thread start failed on their own and from then on, and points across the whole
// run, on whichever thread they fall. The runs go on a few at a time, each in a directory of
// its own.
TEST(AllocationFailures, RunsOverLargeInputsOnThreadsEndInTheirStatusAndOneLine) {
#ifndef INIC_ALLOCATION_FAILURE_SHIM
  GTEST_SKIP() << "a sanitizer's allocator does not let a preloaded one in; the in-process "
                  "sweeps of the threaded steps carry the sanitizer's checks";
#else
  test::ScratchDir inputs;
  test::WriteBytes(inputs / "in.ini", LargeText(false));
  test::WriteBytes(inputs / "in16.ini", LargeText(true));
  ASSERT_EQ(test::RunProcess(INIC_EXECUTABLE, {"in.ini", "in.bin"}, inputs.path()).status, 0);
  const std::string compiled = test::ReadBytes(inputs / "in.bin");
  const std::vector<std::string> calls = {"open",   "in16.ini", "load",
                                          "in.bin", "save",     "/dev/null"};
  const test::ProcessResult called =
      test::RunProcess(INIC_LIBRARY_CALL_EXECUTABLE, calls, inputs.path());
  ASSERT_EQ(called.status, 0) << called.err;

  const LargeRun runs[] = {
      // The page touch, the UTF-8 parse and the save at offsets.
      {"inic",
       INIC_EXECUTABLE,
       {"in.ini", "out.bin"},
       "out.bin",
       1,
       "inic: cannot (read (in\\.ini|BASE/in\\.ini)|write BASE/out\\.bin): out of memory\n",
       "(Compiled from BASE/in\\.ini \n\t to BASE/out\\.bin\\.\n)?"},
      // The page touch and the UTF-16 parse; the read and the load, into a document that holds
      // the text; the save in order, as to a pipe or a file written in place.
      {"Open, LoadBinary, SaveBinary", INIC_LIBRARY_CALL_EXECUTABLE, calls, nullptr, 2,
       "out of memory\n", EscapedForRegex(called.out)},
  };

  const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u);
  std::vector<std::unique_ptr<test::ScratchDir> > dirs;
  for (unsigned w = 0; w < workers; ++w) {
    dirs.push_back(std::make_unique<test::ScratchDir>());
    for (const char* name : {"in.ini", "in16.ini", "in.bin"})
      fs::create_hard_link(inputs / name, *dirs.back() / name);
    test::WriteBytes(*dirs.back() / "out.bin", kEarlier);
  }
  for (const LargeRun& run : runs) {
    SCOPED_TRACE(run.name);
    const FailedRun reference =
        RunWithFailure(dirs[0]->path(), 0, false, run.program, run.arguments);
    ASSERT_EQ(reference.result.status, 0) << reference.result.err;
    if (run.output != nullptr) {
      EXPECT_TRUE(Holds(*dirs[0] / run.output, compiled));
      test::WriteBytes(*dirs[0] / run.output, kEarlier);
    }
    // Inputs this large run on threads wherever there are two processors.
    if (inic::platform::AvailableProcessors() > 1) {
      EXPECT_FALSE(reference.starts.empty());
    }
    std::vector<std::pair<std::uint64_t, bool> > points;
    for (const bool persistent : {false, true}) {
      for (const std::uint64_t n : FailPoints(reference, persistent))
        points.emplace_back(n, persistent);
    }
    std::vector<std::string> verdicts(points.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        for (std::size_t i = next.fetch_add(1); i < points.size(); i = next.fetch_add(1)) {
          try {
            verdicts[i] = Judge(run, dirs[w]->path(), points[i].first, points[i].second, compiled);
          } catch (const std::exception& e) {
            verdicts[i] = std::string("the test raised ") + e.what();
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& verdict : verdicts) EXPECT_EQ(verdict, "");
  }
#endif
}

// Runs operation with its Nth allocation failing, for N = 1, 2, ... until it makes no more than
// N - 1, and has check judge each run: completed tells whether it returned (with result) rather
// than raising std::bad_alloc.
void Sweep(const std::function<bool()>& operation,
           const std::function<void(bool completed, bool result, bool failed)>& check) {
  for (const bool persistent : {false, true}) {
    std::uint64_t n = 1;
    for (; n < kMostAllocations; ++n) {
      SCOPED_TRACE((persistent ? "from allocation " : "allocation ") + std::to_string(n));
      bool completed = false;
      bool result = false;
      bool failed = false;
      {
        const test::AllocationScope scope({n, persistent});
        try {
          result = operation();
          completed = true;
        } catch (const std::bad_alloc&) {
        }
        failed = scope.failed();
        EXPECT_TRUE(completed || failed);
      }
      check(completed, result, failed);
      if (!failed) break;
    }
    EXPECT_LT(n, kMostAllocations);
    EXPECT_GT(n, 1u);
  }
}

// Each threaded step of the loads and saves, on four threads whatever its size, with each
// allocation of the calling thread failing in turn, once and from then on: the thread starts
// (the room for the threads, each thread's state) and the calling thread's share of the work.
// Each step completes as it does without failures or raises std::bad_alloc, with every thread
// it started joined. The threads' own allocations are failed by the sweep over large inputs.
TEST(ConcurrentAllocationFailures, ThreadedStepsCompleteOrRaiseWithTheirThreadsJoined) {
  const test::Deadline deadline(120);
  constexpr unsigned kThreads = 4;
  std::u16string text;
  for (int s = 0; s < 24; ++s) {
    text += u"[s" + test::U16(std::to_string(s)) + u"]\n";
    for (int k = 0; k < 3; ++k) text += u"k" + test::U16(std::to_string(k)) + u"=v\u00E9\n";
  }
  const std::string utf8 = test::U8(text);
  CRaIniFile reference;
  reference.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  const std::string expected = test::Dump(reference);
  SectionMap copy = reference.Sections();
  kel::stg::memory_writer sequential;
  kel::stg::serialize_map(sequential, copy);
  const std::string bytes(reinterpret_cast<const char*>(sequential.data()), sequential.size());
  test::ScratchDir dir;
  test::WriteBytes(dir / "doc.bin", bytes);

  // What each step leaves: what it built, as Dump shows it, or the bytes it wrote.
  std::optional<CRaIniFile> document;
  SectionMap sections;
  std::string out;
  std::vector<char> pages(std::size_t{64} << 10);
  const struct Step {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<std::string()> result;
    std::string expected;
  } steps[] = {
      {"TouchPages", [] {},
       [&] { inic::platform::TouchPages(pages.data(), pages.size(), kThreads); },
       [] { return std::string(); }, ""},
      {"ParseInPieces", [&] { document.reset(); },
       [&] {
         document.emplace();
         inic::ParseInPieces(*document, text.data(), static_cast<std::uint32_t>(text.size()),
                             kThreads);
       },
       [&] { return test::Dump(*document); }, expected},
      {"DecodeUtf8AndParseInPieces", [&] { document.reset(); },
       [&] {
         document.emplace();
         inic::DecodeUtf8AndParseInPieces(*document, utf8.data(),
                                          static_cast<std::uint32_t>(utf8.size()), kThreads);
       },
       [&] { return test::Dump(*document); }, expected},
      {"read_on_threads", [&] { out.assign(bytes.size(), '\0'); },
       [&] {
         const inic::platform::UniqueHandle file(inic::platform::CreateFileW(
             dir.Wide("doc.bin").c_str(), inic::platform::GENERIC_READ,
             inic::platform::FILE_SHARE_READ, nullptr, inic::platform::OPEN_EXISTING,
             inic::platform::FILE_ATTRIBUTE_NORMAL, nullptr));
         std::size_t got = 0;
         if (!kel::stg::read_on_threads(file.get(), out.data(), out.size(), kThreads, &got) ||
             got != out.size()) {
           out = "read failed";
         }
       },
       [&] { return out; }, bytes},
      {"load_sections_in_runs", [&] { sections = SectionMap(); },
       [&] {
         kel::stg::load_sections_in_runs(sections,
                                         reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         bytes.size(), kThreads, 64);
       },
       [&] { return test::Dump(sections); }, expected},
      {"serialize_sections_in_runs", [&] { sections = reference.Sections(); },
       [&] {
         kel::stg::memory_writer writer;
         kel::stg::serialize_sections_in_runs(writer, sections, kThreads, 8, nullptr);
         out.assign(reinterpret_cast<const char*>(writer.data()), writer.size());
       },
       [&] { return out; }, bytes},
      {"write_runs_at", [&] { sections = reference.Sections(); },
       [&] {
         const kel::stg::run_layout layout = kel::stg::lay_out_runs(sections, 8, kThreads);
         out.assign(static_cast<std::size_t>(layout.total), '\0');
         const bool written = kel::stg::write_runs_at(
             layout, sections, kThreads,
             [&](std::uint64_t offset, const void* data, std::uint32_t size) {
               std::memcpy(out.data() + offset, data, size);
               return true;
             },
             nullptr);
         if (!written) out = "write failed";
       },
       [&] { return out; }, bytes},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const bool persistent : {false, true}) {
      std::uint64_t n = 1;
      for (; n < kMostAllocations; ++n) {
        SCOPED_TRACE((persistent ? "from allocation " : "allocation ") + std::to_string(n));
        step.prepare();
        bool completed = false;
        bool failed = false;
        {
          const test::AllocationScope scope({n, persistent});
          try {
            step.run();
            completed = true;
          } catch (const std::bad_alloc&) {
          }
          failed = scope.failed();
        }
        EXPECT_TRUE(completed || failed);
        if (completed) {
          EXPECT_EQ(step.result(), step.expected);
        }
        if (!failed) break;
      }
      EXPECT_LT(n, kMostAllocations);
      EXPECT_GT(n, kThreads);  // the sweep reached the thread starts
    }
  }
}

class LibraryAllocationFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(dir_ / "in.ini", kUtf8Text);
    test::WriteBytes(dir_ / "in16.ini", kUtf16Text);
    ASSERT_TRUE(reference_.Open(dir_.Wide("in.ini").c_str()));
    ASSERT_TRUE(reference_.SaveBinary(dir_.Wide("doc.bin").c_str()));
    compiled_ = test::ReadBytes(dir_ / "doc.bin");
  }

  // A document that a call may change, filled before the call.
  static void FillOther(CRaIniFile& doc) {
    doc.SetString(u"other", u"x", u"1");
    doc.SetString(u"other", u"y", u"2");
  }

  // Saves through save to out.bin over an earlier file: a failed save keeps that file and leaves
  // nothing beside it; one that completes writes what a save without failures writes.
  void SweepSave(const std::function<bool(CRaIniFile&, const std::u16string&)>& save) {
    const std::u16string path = dir_.Wide("out.bin");
    ASSERT_TRUE(save(reference_, path));
    const std::string expected = test::ReadBytes(dir_ / "out.bin");
    test::WriteBytes(dir_ / "out.bin", "earlier");
    const std::string before = test::Dump(reference_);
    const std::vector<std::string> listing = test::Listing(dir_.path());
    Sweep([&] { return save(reference_, path); },
          [&](bool completed, bool result, bool) {
            EXPECT_EQ(test::Dump(reference_), before);
            EXPECT_EQ(test::Listing(dir_.path()), listing);
            if (completed && result) {
              EXPECT_EQ(test::ReadBytes(dir_ / "out.bin"), expected);
            } else {
              EXPECT_EQ(test::ReadBytes(dir_ / "out.bin"), "earlier");
            }
            test::WriteBytes(dir_ / "out.bin", "earlier");
          });
  }

  test::ScratchDir dir_;
  CRaIniFile reference_;
  std::string compiled_;
};

TEST_F(LibraryAllocationFailures, OpenLoadsOrLeavesTheDocumentAsItWas) {
  for (const char* name : {"in.ini", "in16.ini"}) {
    SCOPED_TRACE(name);
    const std::u16string path = dir_.Wide(name);
    CRaIniFile expected;
    ASSERT_TRUE(expected.Open(path.c_str()));
    auto doc = std::make_unique<CRaIniFile>();
    Sweep([&] { return doc->Open(path.c_str()); },
          [&](bool completed, bool result, bool) {
            if (completed && result) {
              EXPECT_EQ(test::Dump(*doc), test::Dump(expected));
            } else {
              // Nothing loaded, and nothing in the way of the next try.
              EXPECT_EQ(doc->GetSectionCount(), 0);
              EXPECT_FALSE(doc->IsLoaded());
              EXPECT_TRUE(completed || doc->GetPath().empty());
              EXPECT_TRUE(doc->Open(path.c_str()));
              EXPECT_EQ(test::Dump(*doc), test::Dump(expected));
            }
            doc = std::make_unique<CRaIniFile>();
          });
  }
}

TEST_F(LibraryAllocationFailures, LoadBinaryLoadsOrLeavesTheDocumentAsItWas) {
  const std::u16string path = dir_.Wide("doc.bin");
  CRaIniFile doc;
  FillOther(doc);
  const std::string before = test::Dump(doc);
  Sweep([&] { return doc.LoadBinary(path.c_str()); },
        [&](bool completed, bool result, bool) {
          if (completed && result) {
            EXPECT_EQ(test::Dump(doc), test::Dump(reference_));
          } else {
            EXPECT_EQ(test::Dump(doc), before);
          }
          doc.Clear();
          FillOther(doc);
        });
}

TEST_F(LibraryAllocationFailures, SaveBinaryWritesOrKeepsTheEarlierFile) {
  SweepSave(
      [](CRaIniFile& doc, const std::u16string& path) { return doc.SaveBinary(path.c_str()); });
}

TEST_F(LibraryAllocationFailures, SaveTextFileWritesOrKeepsTheEarlierFile) {
  for (const bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "UTF-16" : "ANSI");
    SweepSave([unicode](CRaIniFile& doc, const std::u16string& path) {
      return doc.SaveTextFile(path, unicode, nullptr);
    });
  }
}

}  // namespace

#endif
