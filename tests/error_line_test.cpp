#include <inic/platform/error_line.h>

#include <gtest/gtest.h>

#include <string>

#include <inic/tests/platform_expectations.h>

namespace {

TEST(ErrorLine, WritesUtf16AsTheConsoleDoesAndKeepsWholeSequencesWhenCutShort) {
  if (!test::kPlatform.raw_byte_names) GTEST_SKIP() << "the Windows sink writes to the console";
  testing::internal::CaptureStderr();
  inic::platform::WriteErrorLine({"inic: ", u"caf\xDCE9 \xD800!"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "inic: caf\xE9 \xEF\xBF\xBD!\n");

  // Three bytes of room are left: the two of U+00E9, then the one of 'a' after the three of
  // U+4E2D, which do not fit.
  const std::string head(16380, 'x');
  testing::internal::CaptureStderr();
  inic::platform::WriteErrorLine({head.c_str(),
                                  u"\u00E9\u4E2D"
                                  u"a\xDCFF"
                                  u"b"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), head + "\xC3\xA9" + "a\n");
}

}  // namespace
