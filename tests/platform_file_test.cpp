// The file calls behave as the Windows ones that the system was written against: the POSIX side's
// imitation, and the real calls on Windows.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <inic/platform/file_api.h>
#include <inic/platform/file_size.h>
#include <inic/platform/unique_handle.h>
#include <inic/tests/file_call_recorder.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

namespace {

using namespace inic::platform;

// Opens only what already exists and gives INVALID_HANDLE_VALUE on failure, with the reason left
// in GetLastError. The caller owns the handle and has to close it.
HANDLE OpenForReading(const std::u16string& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class PlatformFileTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test gets its own ScratchDir object.
  test::ScratchDir dir_;
};

TEST_F(PlatformFileTest, CreateFileFailsOnADirectory) {
  const std::u16string path = test::WidePath(dir_.path());
  EXPECT_EQ(OpenForReading(path), INVALID_HANDLE_VALUE);
  // The error has to be read before the next file call, which may overwrite it.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(PathFileExistsW(path.c_str()));
  EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  EXPECT_EQ(OpenForReading(dir_.Wide("missing")), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(PathFileExistsW(dir_.Wide("missing").c_str()));
}

TEST_F(PlatformFileTest, FifoWithoutAWriterOpensAtOnce) {
  SKIP_UNLESS_PLATFORM_HAS(fifos);
#ifndef _WIN32
  // The skip above acts only at run time. The #ifndef is needed as well, because mkfifo does not
  // exist on Windows and would not compile there.
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A plain POSIX open of a FIFO for reading blocks until a writer appears, so an imitation built
  // on one would hang here instead of failing.
  const HANDLE handle = OpenForReading(test::WidePath(fifo));
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(handle, nullptr), 0u);
  char byte;
  // Starts at a value other than the expected 0, so the check below proves that ReadFile stored
  // the count.
  std::uint32_t read = 7;
  EXPECT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));  // no writer: the end at once
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(CloseHandle(handle));
#endif
}

TEST_F(PlatformFileTest, ReadFileStopsAtTheEnd) {
  test::WriteBytes(dir_ / "f", "abc");
  const HANDLE handle = OpenForReading(dir_.Wide("f"));
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  std::uint32_t high = 99;
  EXPECT_EQ(GetFileSize(handle, &high), 3u);
  EXPECT_EQ(high, 0u);
  char buffer[8] = {};
  std::uint32_t read = 0;
  EXPECT_TRUE(ReadFile(handle, buffer, 8, &read, nullptr));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  // Reading at the end of the file is a success with 0 bytes, not an error. Callers tell the end
  // by the count.
  EXPECT_TRUE(ReadFile(handle, buffer, 8, &read, nullptr));
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(CloseHandle(handle));
}

TEST_F(PlatformFileTest, ReadBudgetMakesReadsRunShort) {
  test::WriteBytes(dir_ / "f", "abcdef");
  const HANDLE handle = OpenForReading(dir_.Wide("f"));
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  test::FileCallRecorder recorder;
  // The budget of 4 bytes covers both reads: the first takes 3, and the second asks for 3, gets
  // the 1 left over and reports failure.
  recorder.LimitReads(4);
  char buffer[8];
  std::uint32_t read = 0;
  EXPECT_TRUE(ReadFile(handle, buffer, 3, &read, nullptr));
  EXPECT_EQ(read, 3u);
  EXPECT_FALSE(ReadFile(handle, buffer, 3, &read, nullptr));
  EXPECT_EQ(read, 1u);
  // The recorder keeps the sizes asked for, not those delivered, hence 3 and 3 rather than 3 and
  // 1.
  EXPECT_EQ(recorder.reads(), (std::vector<std::uint32_t>{3, 3}));
  CloseHandle(handle);
}

TEST_F(PlatformFileTest, GetFileSizeGivesTheHighPart) {
  SKIP_UNLESS_PLATFORM_HAS(sparse_files);
  const auto path = dir_ / "sparse";
  test::WriteBytes(path, "");
  std::error_code error;
  // 5 * 2^32 + 17 is 21474836497 bytes, which splits into a high part of 5 and a low part of 17.
  std::filesystem::resize_file(path, (std::uintmax_t{5} << 32) + 17, error);
  if (error) GTEST_SKIP() << "the file system cannot hold a sparse file of 20 GiB";
  const HANDLE handle = OpenForReading(test::WidePath(path));
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  std::uint32_t high = 0;
  EXPECT_EQ(GetFileSize(handle, &high), 17u);
  EXPECT_EQ(high, 5u);
  CloseHandle(handle);
}

TEST_F(PlatformFileTest, GetFileSizeExTellsALowPartOfAllOnesFromAFailure) {
  SKIP_UNLESS_PLATFORM_HAS(sparse_files);
  // A size of 0xFFFFFFFF has the same low part that GetFileSize returns on failure. GetFileSizeEx
  // reports success apart from the size, so the two cannot be confused.
  for (const std::uintmax_t size : {std::uintmax_t{0xFFFFFFFFu}, (std::uintmax_t{5} << 32) + 17}) {
    SCOPED_TRACE(size);
    const auto path = dir_ / "sparse";
    // resize_file needs an existing file, so an empty one is written first. Both passes use the
    // same path, and the UniqueHandle closes the file at the end of each pass, before the next one
    // rewrites it.
    test::WriteBytes(path, "");
    std::error_code error;
    std::filesystem::resize_file(path, size, error);
    if (error) GTEST_SKIP() << "the file system cannot hold a sparse file of 20 GiB";
    const UniqueHandle handle(OpenForReading(test::WidePath(path)));
    ASSERT_TRUE(handle.valid());
    std::int64_t got = -1;
    EXPECT_TRUE(GetFileSizeEx(handle.get(), &got));
    EXPECT_EQ(static_cast<std::uintmax_t>(got), size);
  }
  std::int64_t got = -1;
  EXPECT_FALSE(GetFileSizeEx(INVALID_HANDLE_VALUE, &got));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A handle that is still open can be read from; one that was closed cannot.
bool IsOpen(HANDLE handle) {
  char byte;
  std::uint32_t read = 0;
  // A read at the end of the file still succeeds, so an exhausted file counts as open. Each call
  // moves the file position on by up to one byte.
  return ReadFile(handle, &byte, 1, &read, nullptr);
}

TEST_F(PlatformFileTest, UniqueHandleClosesWhatItOwnsOnce) {
  test::WriteBytes(dir_ / "f", "abc");
  HANDLE raw;
  UniqueHandle owner;
  {
    UniqueHandle first(OpenForReading(dir_.Wide("f")));
    ASSERT_TRUE(first.valid());
    raw = first.get();
    // Ownership passes to owner here, and first is destroyed at the end of this block. If the move
    // left the handle in both, first would close it and the IsOpen check below would fail.
    owner = std::move(first);
  }
  EXPECT_TRUE(IsOpen(raw));  // the owner it moved from closed nothing
  EXPECT_EQ(owner.get(), raw);
  // release gives the handle up without closing it, so raw must be handed back through reset or it
  // would leak.
  raw = owner.release();
  EXPECT_FALSE(owner.valid());
  EXPECT_TRUE(IsOpen(raw));
  owner.reset(raw);
  EXPECT_TRUE(owner.reset());
  // This uses the handle's value after it was closed. Open no other file in between, as the system
  // may give the same value out again.
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_TRUE(owner.reset());  // nothing held, nothing to close
}

TEST_F(PlatformFileTest, RawByteNamesThroughEscapes) {
  SKIP_UNLESS_PLATFORM_HAS(raw_byte_names);
  // A Latin-1 name, not valid UTF-8: its byte E9 is named by U+DCE9.
  const std::string rawName = "caf\xE9.ini";
  test::WriteBytes(dir_.path() / rawName, "raw");
  const std::u16string wide = test::WidePath(dir_.path()) + u"/caf\xDCE9.ini";
  EXPECT_TRUE(PathFileExistsW(wide.c_str()));
  const HANDLE handle = OpenForReading(wide);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(handle, nullptr), 3u);
  CloseHandle(handle);

  // Created through an escape, the file gets the raw byte in its name.
  const std::u16string created = test::WidePath(dir_.path()) + u"/\xDCFF\x00e9";
  const HANDLE out = CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  CloseHandle(out);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "\xFF\xC3\xA9"));
}

TEST_F(PlatformFileTest, OtherLoneSurrogatesAreInvalidNames) {
  SKIP_UNLESS_PLATFORM_HAS(raw_byte_names);  // Windows names may hold any lone surrogate
  // With a file named "a" present, a conversion that merely dropped the bad surrogate from
  // "a\xD800" would find it, and the checks below would fail.
  test::WriteBytes(dir_ / "a", "x");
  for (const char16_t* name : {u"/a\xD800",
                               u"/\xDBFF"
                               u"a",
                               u"/\xDC00", u"/a\xDFFF"}) {
    const std::u16string path = test::WidePath(dir_.path()) + name;
    // Clears the error of the previous pass, so that ERROR_INVALID_NAME must come from this open.
    SetLastError(0);
    EXPECT_EQ(OpenForReading(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(PathFileExistsW(path.c_str()));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

}  // namespace
