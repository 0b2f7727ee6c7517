// Path joining and the current directory: the layer's own lexical rules on POSIX systems, the
// system's own calls on Windows, with what both give in common.
#include <inic/platform/shell_path.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

namespace {

using inic::platform::kPathCapacity;
using inic::platform::PathCombineW;

// In a case for every platform, "@" stands for the table's root and "|" for its separator.
struct CombineCase {
  const char16_t* directory;  // null stands for a null pointer
  const char16_t* file;
  const char16_t* expected;
  bool every_platform = false;  // else a rule of the POSIX side's own lexical joining
};

std::u16string Expand(const char16_t* text) {
  std::u16string out;
  for (const char16_t* p = text; *p != u'\0'; ++p) {
    if (*p == u'@') {
      out += test::kPlatform.root;
    } else if (*p == u'|') {
      out += test::kPlatform.separator;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

// Lexical joining and canonicalising, and what each edge input gives.
TEST(PathCombineW, JoinsAndCanonicalises) {
  const CombineCase cases[] = {
      {u"@work", u"in.ini", u"@work|in.ini", true},
      {u"@work|", u"in.ini", u"@work|in.ini", true},
      {u"@work", u"@abs|out.bin", u"@abs|out.bin", true},
      {u"@work", u"sub|..|in.ini", u"@work|in.ini", true},
      {u"@work|a|b", u"..|..|c", u"@work|c", true},
      {u"@work", u".|a|.|b", u"@work|a|b", true},
      {u"@work", u"\xDCFF.ini", u"@work|\xDCFF.ini", true},
      {nullptr, u"@abs", u"@abs", true},
      {u"/work", u"./a/./b/.", u"/work/a/b"},
      {u"/work", u"a//b///c", u"/work/a/b/c"},
      // A trailing slash says "a directory", which the system holds the path to.
      {u"//work//", u"a/", u"/work/a/"},
      {u"/work", u"newdir//", u"/work/newdir/"},
      {u"/work", u"in.ini/.", u"/work/in.ini"},
      {u"/work", u"a/../", u"/work/"},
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
      {u"/work/", nullptr, u"/work/"},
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
    if (!c.every_platform && !test::kPlatform.lexical_path_combine) continue;
    const std::u16string directory = c.directory ? Expand(c.directory) : u"(null)";
    const std::u16string file = c.file ? Expand(c.file) : u"(null)";
    SCOPED_TRACE(test::U8(directory) + " + " + test::U8(file));
    std::vector<char16_t> destination(kPathCapacity, u'#');
    EXPECT_EQ(PathCombineW(destination.data(), c.directory ? directory.c_str() : nullptr,
                           c.file ? file.c_str() : nullptr),
              destination.data());
    EXPECT_EQ(std::u16string(destination.data()), Expand(c.expected));
  }
}

TEST(PathCombineW, DestinationMayBeTheDirectory) {
  std::vector<char16_t> buffer(kPathCapacity, u'\0');
  const std::u16string directory = Expand(u"@work|a");
  directory.copy(buffer.data(), directory.size());
  EXPECT_EQ(PathCombineW(buffer.data(), buffer.data(), Expand(u"..|b").c_str()), buffer.data());
  EXPECT_EQ(std::u16string(buffer.data()), Expand(u"@work|b"));
}

TEST(PathCombineW, ResultThatDoesNotFitIsEmptyAndNull) {
  EXPECT_EQ(kPathCapacity, test::kPlatform.path_capacity);
  std::vector<char16_t> destination(kPathCapacity, u'#');
  // The root and a name fill the buffer to the last unit, the NUL included.
  const std::u16string root(test::kPlatform.root);
  const std::u16string fits(kPathCapacity - 1 - root.size(), u'a');
  EXPECT_NE(PathCombineW(destination.data(), root.c_str(), fits.c_str()), nullptr);
  EXPECT_EQ(std::u16string(destination.data()).size(), kPathCapacity - 1);

  const std::u16string too_long(kPathCapacity - root.size(), u'a');
  EXPECT_EQ(PathCombineW(destination.data(), root.c_str(), too_long.c_str()), nullptr);
  EXPECT_EQ(destination[0], u'\0');
  EXPECT_EQ(PathCombineW(destination.data(), nullptr, nullptr), nullptr);
  EXPECT_EQ(destination[0], u'\0');
  if (!test::kPlatform.lexical_path_combine) return;

  // Only the result counts: a long argument that canonicalises to a short path is fine.
  std::u16string detour;
  while (detour.size() < 2 * kPathCapacity) detour += u"x/../";
  EXPECT_NE(PathCombineW(destination.data(), u"/work", (detour + u"in.ini").c_str()), nullptr);
  EXPECT_EQ(std::u16string(destination.data()), u"/work/in.ini");

  // The system counts bytes: fewer units than the buffer holds, but more bytes than the system
  // takes, do not fit either.
  const std::u16string wide((kPathCapacity + 4) / 3, u'\u4E2D');  // three bytes each
  ASSERT_LT(wide.size() + 1, kPathCapacity);
  EXPECT_EQ(PathCombineW(destination.data(), u"/", wide.c_str()), nullptr);
}

TEST(PathSeparator, SlashSeparatesAndBackslashWhereThePlatformSaysSo) {
  EXPECT_TRUE(inic::platform::IsPathSeparator(u'/'));
  EXPECT_EQ(inic::platform::IsPathSeparator(u'\\'), test::kPlatform.backslash_separates);
  EXPECT_FALSE(inic::platform::IsPathSeparator(u':'));
  EXPECT_EQ(std::u16string(1, inic::platform::kPreferredSeparator), test::kPlatform.separator);
}

// Runs each test in a directory of its own and goes back afterwards.
class CurrentDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    // Not ASCII, and where a name may be any bytes, not UTF-8 either.
    const std::filesystem::path name = test::kPlatform.raw_byte_names
                                           ? std::filesystem::path("caf\xC3\xA9-\xFF")
                                           : std::filesystem::path(u"caf\u00E9");
    std::filesystem::create_directory(dir_.path() / name);
    std::filesystem::current_path(dir_.path() / name);
    expected_ = test::WidePath(std::filesystem::current_path());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  test::ScratchDir dir_;
  std::filesystem::path saved_;
  std::u16string expected_;
};

TEST_F(CurrentDirectory, DecodesNameAndFollowsBufferConventions) {
  ASSERT_NE(expected_.find(test::kPlatform.raw_byte_names ? u"caf\u00E9-\xDCFF" : u"caf\u00E9"),
            std::u16string::npos);
  const auto length = static_cast<std::uint32_t>(expected_.size());

  // Too small, by one unit or entirely: the size needed with the NUL, buffer untouched.
  std::vector<char16_t> buffer(length + 1, u'#');
  EXPECT_EQ(inic::platform::GetCurrentDirectoryW(length, buffer.data()), length + 1);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(inic::platform::GetCurrentDirectoryW(0, nullptr), length + 1);

  EXPECT_EQ(inic::platform::GetCurrentDirectoryW(length + 1, buffer.data()), length);
  EXPECT_EQ(std::u16string(buffer.data()), expected_);
}

}  // namespace
