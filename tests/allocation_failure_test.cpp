// Failing each allocation in turn, once and from then on, in the manner of SQLite's tests: every
// run of the compiler ends with its status and at most its one line, and every library call
// ends with its result or std::bad_alloc, the document as it was and no file left behind.
// POSIX only: the executable is swept with an LD_PRELOAD library, the library calls with the
// test executable's own operator new.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "ini/ini_file.h"
#include "tests/allocation_counter.h"
#include "tests/ini_dump.h"
#include "tests/run_process.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// More allocations than any of these operations makes: a sweep that gets here has gone wrong.
constexpr std::uint64_t kMostAllocations = 5000;

const std::string kUtf8Text = "\xEF\xBB\xBF[s]\r\na=1\r\nb=\xC3\xA9t\xC3\xA9\r\n[t]\r\nk=v\r\n";
const std::string kUtf16Text =
    "\xFF\xFE" + test::Utf16LeBytes(u"[s]\r\na=1\r\n[t]\r\nk=\u00E9\r\n");

#ifdef INIC_ALLOCATION_FAILURE_SHIM

// The compiler, with its Nth allocation failing; made tells how many it made in all.
struct FailedRun {
  test::ProcessResult result;
  std::uint64_t made = 0;
};

FailedRun RunWithFailure(const fs::path& dir, std::uint64_t n, bool persistent,
                         const char* program = INIC_EXECUTABLE,
                         const std::vector<std::string>& arguments = {"in.ini", "out.bin"}) {
  const fs::path count = dir.parent_path() / (dir.filename().native() + ".count");
  FailedRun run;
  run.result = test::RunProcess(
      program, arguments, dir,
      {.environment = {"LD_PRELOAD=" INIC_ALLOCATION_FAILURE_SHIM,
                       "INIC_FAIL_ALLOCATION=" + std::to_string(n),
                       std::string("INIC_FAIL_PERSISTENTLY=") + (persistent ? "1" : "0"),
                       "INIC_ALLOCATION_COUNT_FILE=" + count.native()}});
  run.made = std::stoull(test::ReadBytes(count));
  fs::remove(count);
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

// inic-check and inic-dump, each allocation failing in turn: the run completes as it would
// have, or says in one line that memory ran out (naming the file when it had one) with the status
// of a file it cannot read; a dump leaves its whole output or none, and no temporary.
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
      {INIC_DUMP_EXECUTABLE,
       {"en.bin", "-o", "out.ini"},
       "inic-dump: (cannot (read en\\.bin|write out\\.ini): )?out of memory\n",
       {"de.ini", "en.bin", "en.ini", "out.ini"}},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.program);
    const test::ProcessResult reference =
        test::RunProcess(tool.program, tool.arguments, dir.path());
    const std::string written =
        fs::exists(dir / "out.ini") ? test::ReadBytes(dir / "out.ini") : std::string();
    ASSERT_NE(reference.out + written, "");  // the run has something to say or write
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
          EXPECT_TRUE(std::regex_match(r.err, failure)) << r.err;
          // What was printed before memory ran out is as it would have been.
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
