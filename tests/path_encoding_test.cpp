/*
 * Checks the mapping between the system's path bytes and UTF-16 in both directions. Fixed cases
 * pin the decoded text, then exhaustive two-byte and random longer strings must come back
 * unchanged. Last come UTF-16 texts that stand for no bytes, for which encoding must give nullopt.
 */
#include <inic/platform/path_encoding.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <inic/platform/utf8.h>
#include <inic/tests/ini_dump.h>

namespace {

using inic::platform::DecodeSystemBytes;
using inic::platform::EncodeSystemBytes;

// A byte outside valid UTF-8 becomes the lone surrogate 0xDC00 plus its value, so E9 becomes
// U+DCE9 and can be turned back.
TEST(PathEncoding, DecodesValidUtf8AndEscapesEveryOtherByte) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain/name.ini", u"plain/name.ini"},
      {"caf\xC3\xA9/\xE4\xB8\xAD\xF0\x9F\x98\x80", u"caf\u00E9/\u4E2D\U0001F600"},
      {"caf\xE9", u"caf\xDCE9"},                          // Latin-1
      {"\xE4\xB8", u"\xDCE4\xDCB8"},                      // truncated: each byte escaped
      {"\xC0\x80", u"\xDCC0\xDC80"},                      // overlong
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // beyond U+10FFFF
      {"\x80z\xFF", u"\xDC80z\xDCFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::Quote(DecodeSystemBytes(c.bytes)), test::Quote(c.text));
    EXPECT_EQ(EncodeSystemBytes(c.text), c.bytes) << test::Quote(c.text);
    // The length counts UTF-16 units: the four bytes of U+1F600 give two, an escaped byte gives
    // one.
    EXPECT_EQ(
        inic::platform::utf8::DecodedLength(c.bytes, inic::platform::utf8::Errors::kEscapeBytes),
        c.text.size())
        << test::Quote(c.text);
  }
}

TEST(PathEncoding, EveryByteStringSurvivesTheRoundTrip) {
  const auto roundTrips = [](const std::string& bytes) {
    return EncodeSystemBytes(DecodeSystemBytes(bytes)) == bytes;
  };
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_TRUE(roundTrips(bytes)) << a << " " << b;
    }
  }
  std::mt19937 random(12345);
  for (int i = 0; i < 2000; ++i) {
    // Lengths run from 0 to 11, and the bytes below from 0x7C to 0x7C + 0x83 = 0xFF.
    std::string bytes(random() % 12, '\0');
    // Bytes around the lead and continuation ranges, so that sequences form and break often.
    for (char& byte : bytes) byte = static_cast<char>(0x7C + random() % 0x84);
    ASSERT_TRUE(roundTrips(bytes)) << test::Quote(DecodeSystemBytes(bytes));
  }
}

TEST(PathEncoding, OtherLoneSurrogatesNameNoBytes) {
  // Escapes span U+DC80 to U+DCFF only. U+DC7F lies just below, as byte 7F is ASCII and decodes to
  // itself.
  const std::u16string invalid[] = {
      u"\xD800",
      u"a\xDBFF",
      u"\xDFFF",
      u"\xDC00",
      // Two literals: in one, b would be read as a further hex digit.
      (u"\xDC7F"
       u"b"),
      u"\xDE00\xD83D",
  };
  for (const auto& text : invalid)
    EXPECT_EQ(EncodeSystemBytes(text), std::nullopt) << test::Quote(text);
  EXPECT_EQ(EncodeSystemBytes(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(EncodeSystemBytes(u""), "");
}

}  // namespace
