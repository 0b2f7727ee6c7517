/*
 * Checks the two conversions between bytes and UTF-16 units, under CP_UTF8 and under CP_ACP, which
 * follows the locale in force at the call. ToWide and ToBytes ask for the size with a null buffer,
 * allocate exactly that much and convert, so tests built on them also check that both calls agree.
 * Other tests make the calls directly to reach return values, last errors and buffer limits.
 * CP_ACP results that depend on the locale are checked only where the platform supports it or
 * after USE_LOCALE_OR_SKIP has set the one needed.
 */
#include <inic/platform/codepage.h>

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include <inic/platform/types.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

namespace {

using inic::platform::CP_ACP;
using inic::platform::CP_UTF8;
using inic::platform::GetLastError;
using inic::platform::MultiByteToWideChar;
using inic::platform::WideCharToMultiByte;

// Both calls the way a caller that sizes its buffer first makes them.
std::u16string ToWide(std::uint32_t codePage, std::string_view bytes) {
  const int count = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(codePage, 0, bytes.data(), count, nullptr, 0);
  // Empty input ends here too, since a count of 0 is refused with a return of 0.
  if (size <= 0) return u"<failed>";
  std::u16string out(static_cast<std::size_t>(size), u'\0');
  EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), count, out.data(), size), size);
  return out;
}

// Only the second call gets usedDefault, so a failed size query leaves the caller's flag as it
// was.
std::string ToBytes(std::uint32_t codePage, std::u16string_view units, bool* usedDefault) {
  const int count = static_cast<int>(units.size());
  const int size =
      WideCharToMultiByte(codePage, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "<failed>";
  std::string out(static_cast<std::size_t>(size), '\0');
  EXPECT_EQ(
      WideCharToMultiByte(codePage, 0, units.data(), count, out.data(), size, nullptr, usedDefault),
      size);
  return out;
}

TEST(MultiByteToWideChar, QueriesWritesAndRefusesTooSmallBuffers) {
  // These 8 bytes make 5 units: one for a, one for the two-byte sequence, two for the four-byte
  // one and one for the invalid 0xFF.
  const std::string bytes = "a\xC3\xA9\xF0\x9F\x98\x80\xFF";  // a, e-acute, a pair, FFFD
  const int count = static_cast<int>(bytes.size());
  for (const std::uint32_t codePage : {CP_UTF8, CP_ACP}) {  // the C locale counts as UTF-8
    if (codePage == CP_ACP && !test::kPlatform.locale_codeset) continue;
    SCOPED_TRACE(codePage);
    ASSERT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), count, nullptr, 0), 5);
    // The sixth unit lies beyond the capacity of 5 passed below, so it must still be x after the
    // conversion.
    char16_t out[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    ASSERT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), count, out, 5), 5);
    EXPECT_EQ(std::u16string(out, 5), u"a\u00E9\U0001F600\uFFFD");
    EXPECT_EQ(out[5], u'x');

    // Clearing the error first proves that the code read afterwards was set by this call. One unit
    // too few gives 0, not a count of the 4 units that would fit.
    inic::platform::SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), count, out, 4), 0);
    EXPECT_EQ(GetLastError(), inic::platform::ERROR_INSUFFICIENT_BUFFER);
  }
}

// With a count of -1 the input runs up to its terminator, which is converted and counted: "ab"
// gives 3 and "" gives 1. An explicit count of 0 is an error instead.
TEST(MultiByteToWideChar, MinusOneCountsTheTerminatingNul) {
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, out, 4), 3);
  // The explicit length of 3 keeps the final NUL in the comparison; without it the string would
  // stop at ab.
  EXPECT_EQ(std::u16string(out, 3), std::u16string(u"ab\0", 3));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, out, 4), 1);
}

TEST(CodePageCalls, RejectUnusableArguments) {
  char16_t units[4];
  char bytes[4];
  constexpr std::uint32_t kInvalid = inic::platform::ERROR_INVALID_PARAMETER;
  // Each row is one call that must return 0 and set the given error. In the last row e-acute needs
  // two bytes in UTF-8 and the capacity is one.
  const struct {
    const char* what;
    std::function<int()> call;
    std::uint32_t error;
    bool ours = false;  // refused by our own conversions only; the system's accept it
  } cases[] = {
      {"empty input", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, units, 4); }, kInvalid},
      {"empty ANSI input", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", 0, units, 4); },
       kInvalid},
      {"null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, units, 4); },
       kInvalid},
      {"negative count", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, units, 4); },
       kInvalid},
      {"null output", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); },
       kInvalid},
      {"negative capacity", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, units, -1); },
       kInvalid},
      {"unknown code page", [&] { return MultiByteToWideChar(1252, 0, "a", 1, units, 4); },
       kInvalid, true},
      {"flags", [&] { return MultiByteToWideChar(CP_UTF8, 8, "a", 1, units, 4); }, 1004},
      {"empty wide input",
       [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", 0, bytes, 4, nullptr, nullptr); },
       kInvalid},
      {"default character given",
       [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", 1, bytes, 4, "?", nullptr); }, kInvalid,
       true},
      {"wide output too small",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", 1, bytes, 1, nullptr, nullptr); },
       inic::platform::ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    if (c.ours && !test::kPlatform.locale_codeset) continue;
    inic::platform::SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST(WideCharToMultiByte, EncodesUtf8AndReplacesLoneSurrogates) {
  for (const std::uint32_t codePage : {CP_UTF8, CP_ACP}) {
    if (codePage == CP_ACP && !test::kPlatform.locale_codeset) continue;
    SCOPED_TRACE(codePage);
    // The flag starts as true so that the first conversion has to clear it; the lone surrogate in
    // the second then has to set it again.
    bool usedDefault = true;
    EXPECT_EQ(ToBytes(codePage, u"a\u00E9\U0001F600", &usedDefault), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(ToBytes(codePage, u"\xD800z", &usedDefault), "\xEF\xBF\xBDz");
    EXPECT_TRUE(usedDefault);
  }
  char out[4];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", -1, out, 4, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(out, 3), std::string("ab\0", 3));
}

// The same bytes are converted twice, and the inner block ends the locale's use before the second
// call. In UTF-8 a final 0xE9 starts a sequence that is not completed, so it becomes U+FFFD.
TEST(AnsiCodePage, FollowsTheLocaleOfEachCall) {
  const std::string bytes = "caf\xE9";
  {
    USE_LOCALE_OR_SKIP("en_US.ISO-8859-1");
    EXPECT_EQ(test::Quote(ToWide(CP_ACP, bytes)), test::Quote(u"caf\u00E9"));
  }
  EXPECT_EQ(test::Quote(ToWide(CP_ACP, bytes)), test::Quote(u"caf\uFFFD"));  // C: UTF-8
}

TEST(AnsiCodePage, Latin1RoundTripAndDefaultCharacter) {
  USE_LOCALE_OR_SKIP("en_US.ISO-8859-1");
  std::string all;
  std::u16string units;
  // Latin-1 gives each byte the unit of the same number, so both strings grow by the same value.
  // Zero is left out.
  for (int b = 1; b < 256; ++b) {
    all += static_cast<char>(b);
    units += static_cast<char16_t>(b);
  }
  EXPECT_TRUE(ToWide(CP_ACP, all) == units);
  bool usedDefault = true;
  EXPECT_EQ(ToBytes(CP_ACP, units, &usedDefault), all);
  EXPECT_FALSE(usedDefault);

  // Each unit that Latin-1 cannot hold, a surrogate included, becomes one question mark.
  EXPECT_EQ(ToBytes(CP_ACP, u"\u4E2Da\U0001F600\xD800\u00FF", &usedDefault), "?a???\xFF");
  // The six units gave six bytes; the surrogate pair counts as two question marks, not one.
  EXPECT_TRUE(usedDefault);
  char out[2];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), inic::platform::ERROR_INSUFFICIENT_BUFFER);
}

// The input literal is split before b because b is a hexadecimal digit and would otherwise join
// the escape \x8D.
TEST(AnsiCodePage, InvalidBytesBecomeReplacements) {
  USE_LOCALE_OR_SKIP("en_US.CP1252");
  // 0x81 and 0x8D are unassigned in Windows-1252; 0x80 is the euro sign.
  EXPECT_EQ(test::Quote(ToWide(CP_ACP,
                               "a\x81\x80\x8D"
                               "b")),
            test::Quote(u"a\uFFFD\u20AC\uFFFDb"));
  // The euro sign has a byte of its own, so it is U+0100 that sets the flag here.
  bool usedDefault = false;
  EXPECT_EQ(ToBytes(CP_ACP, u"\u20AC\u0100", &usedDefault), "\x80?");
  EXPECT_TRUE(usedDefault);
}

TEST(AnsiCodePage, ReportsWhenTheOutputDoesNotFit) {
  // A TSCII byte can stand for up to four units, more than twice the byte count.
  USE_LOCALE_OR_SKIP("ta_IN.TSCII");
  const std::string bytes = "\x82";
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), 1, nullptr, 0);
  // A need above 2 makes the capacity of 2 below really too small. The same byte then succeeds
  // with exactly the queried size.
  ASSERT_GT(needed, 2);
  char16_t out[8];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes.data(), 1, out, 2), 0);
  EXPECT_EQ(GetLastError(), inic::platform::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes.data(), 1, out, needed), needed);
}

}  // namespace
