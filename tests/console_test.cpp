/*
 * Catches what the console functions write at the level of file descriptors and compares it byte
 * for byte. Captured points a descriptor at a scratch file, runs the printing code, puts the
 * descriptor back and returns the file's bytes; nesting it for 1 and 2 tells the two outputs
 * apart.
 */
#include <inic/platform/console.h>

#include <fcntl.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <functional>
#include <string>

#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

namespace {

#ifdef _WIN32
int dup(int fd) {
  return ::_dup(fd);
}
int dup2(int from, int to) {
  return ::_dup2(from, to);
}
int close(int fd) {
  return ::_close(fd);
}
int OpenForWriting(const std::filesystem::path& file) {
  return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, 0600);
}
#else
using ::close;
using ::dup;
using ::dup2;
int OpenForWriting(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}
#endif

// The bytes that print writes to the descriptor fd (1 or 2), caught in a file.
std::string Captured(int fd, const std::function<void()>& print) {
  test::ScratchDir dir;
  const auto file = dir / "captured";
  // Empties the stdio buffers first, so that text printed earlier does not land in the file.
  std::fflush(nullptr);
  const int saved = dup(fd);
  const int target = OpenForWriting(file);
  dup2(target, fd);
  close(target);
  print();
  // Has to come before the descriptor is put back, or text still buffered would miss the file.
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  return test::ReadBytes(file);
}

TEST(Console, FormatsDirectivesAndGivesRawBytesBack) {
  int count = 0;
  const std::string out = Captured(1, [&] {
    count = inic::platform::wprintf(u"%s|%hs|%d %d|100%%|%x|%",
                                    u"caf\u00E9 \xDCFF \xD83D\xDE00 \xD800!", "raw\xFF\xC3\xA9",
                                    -42, 7);
  });
  // The lone unit DCFF comes back as the byte FF, while the lone D800 becomes U+FFFD. %x and the
  // final % are printed as they stand.
  EXPECT_EQ(out, "caf\xC3\xA9 \xFF \xF0\x9F\x98\x80 \xEF\xBF\xBD!|raw\xFF\xC3\xA9|-42 7|100%|%x|%");
  // Units formatted: 12 for the wide string, 5 for the bytes, the rest ASCII.
  EXPECT_EQ(count, 12 + 1 + 5 + 1 + 5 + 1 + 4 + 1 + 2 + 1 + 1);
}

TEST(Console, ErrorOutputGoesToStandardErrorOnly) {
  std::string err;
  const std::string out = Captured(1, [&] {
    err = Captured(2, [] { inic::platform::ewprintf(u"inic: cannot %hs %s\n", "write", u"/x"); });
  });
  EXPECT_EQ(err, "inic: cannot write /x" + std::string(test::kPlatform.newline));
  EXPECT_EQ(out, "");
  EXPECT_EQ(inic::platform::wprintf(nullptr), -1);
}

}  // namespace
