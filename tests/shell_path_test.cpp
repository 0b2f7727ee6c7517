// The POSIX side's rules; on Windows these calls are the system's own.
#ifndef _WIN32

#include "platform/shell_path.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using platform::kPathCapacity;
using platform::PathCombineW;

struct CombineCase {
  const char16_t* directory;  // null stands for a null pointer
  const char16_t* file;
  const char16_t* expected;
};

// Lexical joining and canonicalising, and what each edge input gives.
TEST(PathCombineW, JoinsAndCanonicalises) {
  const CombineCase cases[] = {
      {u"/work", u"in.ini", u"/work/in.ini"},
      {u"/work/", u"in.ini", u"/work/in.ini"},
      {u"/work", u"/abs/out.bin", u"/abs/out.bin"},
      {u"/work", u"sub/../in.ini", u"/work/in.ini"},
      {u"/work/a/b", u"../../c", u"/work/c"},
      {u"/work", u"./a/./b/.", u"/work/a/b"},
      {u"/work", u"a//b///c", u"/work/a/b/c"},
      {u"//work//", u"a/", u"/work/a"},
      {u"/work", u"../../../x", u"/x"},
      {u"/", u"..", u"/"},
      {u"/", u"", u"/"},
      {u"/work", u"/..//a/..", u"/"},
      {u"/work", u"a\\..\\b", u"/work/a\\..\\b"},
      {u"/work", u"C:\\in.ini", u"/work/C:\\in.ini"},
      {u"/work", u"...", u"/work/..."},
      {u"/work", u"..a/.b", u"/work/..a/.b"},
      {u"/work", u"\xDCFF.ini", u"/work/\xDCFF.ini"},
      // An empty or null argument contributes nothing.
      {u"/work/a/..", u"", u"/work"},
      {u"/work/", nullptr, u"/work"},
      {u"", u"/abs/./x", u"/abs/x"},
      {nullptr, u"/abs", u"/abs"},
      {u"", u"", u""},
      // Without a directory a relative path stays relative and keeps what it cannot resolve.
      {u"", u"in.ini", u"in.ini"},
      {nullptr, u"a/../../b", u"../b"},
      {u"", u"a/..", u"."},
      {u"rel", u"x", u"rel/x"},
  };
  for (const CombineCase& c : cases) {
    SCOPED_TRACE(test::U8(c.directory ? c.directory : u"(null)") + " + " +
                 test::U8(c.file ? c.file : u"(null)"));
    std::vector<char16_t> destination(kPathCapacity, u'#');
    EXPECT_EQ(PathCombineW(destination.data(), c.directory, c.file), destination.data());
    EXPECT_EQ(std::u16string(destination.data()), c.expected);
  }
}

TEST(PathCombineW, DestinationMayBeTheDirectory) {
  std::vector<char16_t> buffer(kPathCapacity, u'\0');
  std::u16string(u"/work/a").copy(buffer.data(), 7);
  EXPECT_EQ(PathCombineW(buffer.data(), buffer.data(), u"../b"), buffer.data());
  EXPECT_EQ(std::u16string(buffer.data()), u"/work/b");
}

TEST(PathCombineW, ResultThatDoesNotFitIsEmptyAndNull) {
  EXPECT_EQ(kPathCapacity, static_cast<std::size_t>(PATH_MAX));
  std::vector<char16_t> destination(kPathCapacity, u'#');
  // "/" + name fills the buffer to the last unit, the NUL included.
  const std::u16string fits(kPathCapacity - 2, u'a');
  EXPECT_NE(PathCombineW(destination.data(), u"/", fits.c_str()), nullptr);
  EXPECT_EQ(std::u16string(destination.data()).size(), kPathCapacity - 1);

  const std::u16string too_long(kPathCapacity - 1, u'a');
  EXPECT_EQ(PathCombineW(destination.data(), u"/", too_long.c_str()), nullptr);
  EXPECT_EQ(destination[0], u'\0');

  // Only the result counts: a long argument that canonicalises to a short path is fine.
  std::u16string detour;
  while (detour.size() < 2 * kPathCapacity) detour += u"x/../";
  EXPECT_NE(PathCombineW(destination.data(), u"/work", (detour + u"in.ini").c_str()), nullptr);
  EXPECT_EQ(std::u16string(destination.data()), u"/work/in.ini");

  EXPECT_EQ(PathCombineW(destination.data(), nullptr, nullptr), nullptr);
  EXPECT_EQ(destination[0], u'\0');
}

TEST(PathSeparator, OnlySlashSeparates) {
  EXPECT_TRUE(platform::IsPathSeparator(u'/'));
  EXPECT_FALSE(platform::IsPathSeparator(u'\\'));
  EXPECT_EQ(platform::kPreferredSeparator, u'/');
}

// Runs each test in a directory of its own and goes back afterwards.
class CurrentDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::create_directory(dir_ / "caf\xC3\xA9-\xFF");
    std::filesystem::current_path(dir_ / "caf\xC3\xA9-\xFF");
    expected_ = test::WidePath(std::filesystem::current_path());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  test::ScratchDir dir_;
  std::filesystem::path saved_;
  std::u16string expected_;
};

TEST_F(CurrentDirectory, DecodesNameAndFollowsBufferConventions) {
  ASSERT_NE(expected_.find(u"caf\u00E9-\xDCFF"), std::u16string::npos);
  const auto length = static_cast<std::uint32_t>(expected_.size());

  // Too small, by one unit or entirely: the size needed with the NUL, buffer untouched.
  std::vector<char16_t> buffer(length + 1, u'#');
  EXPECT_EQ(platform::GetCurrentDirectoryW(length, buffer.data()), length + 1);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(platform::GetCurrentDirectoryW(0, nullptr), length + 1);

  EXPECT_EQ(platform::GetCurrentDirectoryW(length + 1, buffer.data()), length);
  EXPECT_EQ(std::u16string(buffer.data()), expected_);
}

}  // namespace

#endif
