// The system's words for an error, as the executable prints them.
#include <inic/platform/error_text.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(FormatErrorText, GivesTheSystemsTextAndFitsAnyBuffer) {
  char buffer[256];
#ifdef _WIN32
  constexpr std::uint32_t kDiskFull = 112;  // ERROR_DISK_FULL
  EXPECT_EQ(inic::platform::FormatErrorText(kDiskFull, buffer, sizeof buffer), buffer);
  EXPECT_GT(std::strlen(buffer), 0u);
  EXPECT_NE(buffer[std::strlen(buffer) - 1], '\n');  // a text for one line
#else
  for (const int error : {ENOSPC, EACCES, EFBIG, EPIPE, 99999}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(
        inic::platform::FormatErrorText(static_cast<std::uint32_t>(error), buffer, sizeof buffer),
        buffer);
    EXPECT_STREQ(buffer, std::strerror(error));
  }
#endif
  // Cut to the buffer, and always terminated.
  char small[6];
  std::memset(small, '#', sizeof small);
  inic::platform::FormatErrorText(5, small, sizeof small);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  EXPECT_EQ(inic::platform::FormatErrorText(5, nullptr, 0), nullptr);
}

}  // namespace
