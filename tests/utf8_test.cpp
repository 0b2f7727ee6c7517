/*
 * Checks the conversions between UTF-8 and UTF-16 against hand-written tables, a small reference
 * encoder and a plain restatement of the decoding rules. Decode and Encode wrap the converters
 * with buffers sized for the worst case, so the tests compare whole strings. The decoding tests
 * share one table, read once as whole inputs and once sequence by sequence, then go through every
 * scalar value and every pair of bytes. The encoding tests cover lone surrogates, short buffers,
 * prefixes and escaped bytes.
 */
#include <inic/platform/utf8.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <inic/tests/ini_dump.h>

namespace {

using inic::platform::utf8::DecodedLength;
using inic::platform::utf8::DecodeUtf8;
using inic::platform::utf8::EncodedLength;
using inic::platform::utf8::EncodeUtf8;

std::u16string Decode(std::string_view bytes) {
  // One unit per byte is always enough: a malformed byte gives at most one U+FFFD, and four bytes
  // give at most a pair.
  std::u16string out(bytes.size(), u'\0');
  const auto written = DecodeUtf8(bytes, out.data(), out.size());
  if (!written) ADD_FAILURE() << "no room with capacity of the byte count";
  // After a failure the result is empty, so the caller's comparison still runs on a valid string.
  out.resize(written.value_or(0));
  return out;
}

std::string Encode(std::u16string_view units, bool* replaced = nullptr) {
  // A unit outside a pair takes at most three bytes, as does its replacement U+FFFD; a pair takes
  // four for its two units.
  std::string out(units.size() * 3, '\0');
  const auto written = EncodeUtf8(units, out.data(), out.size(), replaced);
  if (!written) ADD_FAILURE() << "no room with capacity of three bytes per unit";
  out.resize(written.value_or(0));
  return out;
}

// A reference encoder for one scalar value.
std::string EncodeScalar(char32_t c) {
  // Surrogates are not rejected here, so callers must pass scalar values only. U+4E2D, for
  // example, gives 0xE0|4, 0x80|0x38 and 0x80|0x2D, that is E4 B8 AD.
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::u16string units;
};

// Strings holding NUL are built with an explicit length, which a plain literal would cut short.
// Literals are split where a hex digit follows an escape, since "\xB8" and "a" written together
// would read as one longer escape. E0 80 AF expects three replacements because 80 cannot follow
// E0, while F0 9F 98 is a valid beginning and expects one.
const DecodeCase kDecodeCases[] = {
    {"empty", "", u""},
    {"ASCII beyond one word", "abcdefghijklmnopqrstuvwxyz", u"abcdefghijklmnopqrstuvwxyz"},
    {"NUL bytes", std::string("a\0b\0", 4), std::u16string(u"a\0b\0", 4)},
    {"two bytes", "\xC3\xA9", u"\u00E9"},
    {"three bytes", "\xE4\xB8\xAD", u"\u4E2D"},
    {"four bytes to a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"lowest of each length", std::string("\x00\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", 10),
     std::u16string(u"\0\u0080\u0800\U00010000", 5)},
    {"highest of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
     u"\u007F\u07FF\uFFFF\U0010FFFF"},
    {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
    {"U+FFFD itself", "\xEF\xBF\xBD", u"\uFFFD"},
    {"non-ASCII at each place of a word", "abcdefg\xC3\xA9hijklmn\xC3\xA9opqrstu",
     u"abcdefg\u00E9hijklmn\u00E9opqrstu"},
    {"lone continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
    {"overlong two-byte leads", "\xC0\x80\xC1\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogates", "\xED\xA0\x80\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"leads that never start a sequence", "\xF5\x80\xF8\x88\x80\x80\x80\xFE\xFF",
     u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"truncated at the end", "a\xE4\xB8", u"a\uFFFD"},
    {"truncated four bytes at the end", "\xF0\x9F\x98", u"\uFFFD"},
    {"truncated before ASCII",
     "\xE4\xB8"
     "a\xF0\x9F"
     "b\xC3"
     "c",
     u"\uFFFDa\uFFFDb\uFFFDc"},
    {"truncated before another lead", "\xE4\xC3\xA9", u"\uFFFD\u00E9"},
    {"maximal subparts, Unicode's example",
     "a\xF1\x80\x80\xE1\x80\xC2"
     "b\x80"
     "c\x80\xBF"
     "d",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    {"UTF-16 byte order marks are bytes", "\xFF\xFE\xFE\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
};

TEST(Utf8Decode, MapsEveryInvalidSubpartToOneReplacement) {
  for (const DecodeCase& c : kDecodeCases) {
    EXPECT_EQ(test::Quote(Decode(c.bytes)), test::Quote(c.units)) << c.what;
    // The length is computed apart from the decoding and must count replacements the same way, as
    // callers size buffers by it.
    EXPECT_EQ(DecodedLength(c.bytes), c.units.size()) << c.what;
  }
}

// The tools name the bytes behind each U+FFFD by reading sequence after sequence.
TEST(Utf8Decode, SequenceBySequenceGivesWhatTheDecoderGives) {
  for (const auto& c : kDecodeCases) {
    std::u16string units;
    for (std::string_view rest = c.bytes; !rest.empty();) {
      char32_t code;
      const std::size_t taken = inic::platform::utf8::FirstSequence(rest, code);
      // At least one byte must be taken or the loop would never end, and no more than remain, or
      // remove_prefix would be undefined. Both are assertions so that the test stops before either
      // happens.
      ASSERT_GE(taken, 1u) << c.what;
      ASSERT_LE(taken, rest.size()) << c.what;
      units += Decode(rest.substr(0, taken));
      // The reported code must agree with the slice decoded alone. Codes from 0x10000 are compared
      // as a pair, by way of the reference encoder; for a malformed slice the code has to be
      // U+FFFD.
      EXPECT_EQ(test::Quote(Decode(rest.substr(0, taken))),
                test::Quote(code >= 0x10000 ? Decode(EncodeScalar(code))
                                            : std::u16string(1, static_cast<char16_t>(code))))
          << c.what;
      rest.remove_prefix(taken);
    }
    EXPECT_EQ(test::Quote(units), test::Quote(c.units)) << c.what;
  }
}

TEST(Utf8Decode, RoundTripsEveryScalarValue) {
  std::string all;
  std::u16string expected;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values and have no valid UTF-8 form, so they would not survive the
    // round trip.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    all += EncodeScalar(c);
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      expected += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      expected += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      expected += static_cast<char16_t>(c);
    }
  }
  const std::u16string decoded = Decode(all);
  ASSERT_EQ(decoded.size(), expected.size());
  // Compared as a boolean so that a failure does not print strings of more than two million units.
  EXPECT_TRUE(decoded == expected);
  EXPECT_TRUE(Encode(expected) == all);
}

// What two bytes decode to, from the rules in their plainest form.
std::u16string ExpectedForPair(unsigned a, unsigned b) {
  const auto single = [](unsigned x) { return static_cast<char16_t>(x < 0x80 ? x : 0xFFFD); };
  const bool trailing = b >= 0x80 && b <= 0xBF;
  // C0 and C1 are left out because they could only encode values below 0x80, which one byte holds.
  // C3 A9 gives (3 << 6) | 0x29, U+00E9.
  if (a >= 0xC2 && a <= 0xDF && trailing) {
    return std::u16string(1, static_cast<char16_t>(((a & 0x1F) << 6) | (b & 0x3F)));
  }
  // The second byte of a three- or four-byte sequence, whose range the lead narrows.
  const unsigned low = a == 0xE0 ? 0xA0 : a == 0xF0 ? 0x90 : 0x80;
  // The upper limits keep out surrogates after ED and values beyond U+10FFFF after F4; the lower
  // limits keep out overlong forms after E0 and F0.
  const unsigned high = a == 0xED ? 0x9F : a == 0xF4 ? 0x8F : 0xBF;
  if (a >= 0xE0 && a <= 0xF4 && b >= low && b <= high) return u"\uFFFD";  // truncated prefix
  // The two bytes stand alone here: C3 41 gives U+FFFD and "A", and E0 80 gives two replacements,
  // where E0 A0 above gives one.
  return std::u16string{single(a), single(b)};
}

TEST(Utf8Decode, EveryTwoByteInput) {
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::string pair{static_cast<char>(a), static_cast<char>(b)};
      // An assertion, so that a broken rule stops at its first pair instead of reporting
      // thousands.
      ASSERT_EQ(test::Quote(Decode(pair)), test::Quote(ExpectedForPair(a, b))) << a << " " << b;
    }
  }
}

TEST(Utf8Decode, ReportsWhenTheOutputDoesNotFit) {
  const std::string bytes = "ab\xF0\x9F\x98\x80\xC3\xA9\x80";  // a b pair e-acute FFFD: 6 units
  ASSERT_EQ(DecodedLength(bytes), 6u);
  std::vector<char16_t> out(8, u'x');
  EXPECT_EQ(DecodeUtf8(bytes, out.data(), 6), std::optional<std::size_t>(6));
  EXPECT_EQ(std::u16string(out.data(), 6), u"ab\U0001F600\u00E9\uFFFD");
  // One unit short must give nullopt, not a shortened count.
  EXPECT_EQ(DecodeUtf8(bytes, out.data(), 5), std::nullopt);
  // Empty input succeeds with zero units, which differs from nullopt, and needs no buffer.
  EXPECT_EQ(DecodeUtf8("", nullptr, 0), std::optional<std::size_t>(0));
}

TEST(Utf8Encode, ReplacesLoneSurrogates) {
  const struct {
    std::u16string units;
    std::string bytes;
    bool replaced;
  } cases[] = {
      {u"", "", false},
      {u"abc", "abc", false},
      {std::u16string(u"\0", 1), std::string("\0", 1), false},
      {u"\u00E9\u07FF\u0800\uFFFF", "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", false},
      {u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", false},
      {u"\xD800", "\xEF\xBF\xBD", true},
      {u"\xDC00z", "\xEF\xBF\xBDz", true},
      {u"\xD83D"
       u"a",
       "\xEF\xBF\xBD"
       "a",
       true},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", true},
      {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", true},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so an encoder that leaves the flag unset fails
    // in both directions.
    bool replaced = !c.replaced;
    EXPECT_EQ(Encode(c.units, &replaced), c.bytes) << test::Quote(c.units);
    EXPECT_EQ(replaced, c.replaced) << test::Quote(c.units);
    EXPECT_EQ(EncodedLength(c.units), c.bytes.size()) << test::Quote(c.units);
  }
}

TEST(Utf8Encode, ReportsWhenTheOutputDoesNotFit) {
  const std::u16string units = u"a\u4E2D\U0001F600";  // 1 + 3 + 4 bytes
  std::string out(8, 'x');
  EXPECT_EQ(EncodeUtf8(units, out.data(), 8), std::optional<std::size_t>(8));
  EXPECT_EQ(out, "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // The capacities fall before, between and inside sequences: 1 and 4 end exactly after a
  // character, 3 and 7 are one byte short of the next end.
  for (std::size_t capacity : {0u, 1u, 3u, 4u, 7u}) {
    EXPECT_EQ(EncodeUtf8(units, out.data(), capacity), std::nullopt) << capacity;
  }
}

TEST(Utf8Encode, FindsEachLoneSurrogateAndNoHalfOfAPair) {
  const struct {
    std::u16string units;
    std::vector<std::size_t> lone;
  } cases[] = {
      {u"", {}},
      {u"a\U0001F600b", {}},
      {u"\xD800", {0}},
      {u"a\xDC00", {1}},
      {u"\xD83D\xD83D\xDE00\xDE00", {0, 3}},
      {u"\xDE00\xD83D", {0, 1}},
      // Around the blocks the search passes over: a pair across a block's end, lone halves at
      // its first and last units.
      {std::u16string(15, u'a') + u"\xD83D\xDE00" + std::u16string(14, u'b') + u"\xDC00" +
           std::u16string(16, u'c') + u"\xD800" + std::u16string(20, u'd') + u"\xD800",
       {31, 48, 69}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> found;
    // Resuming at i + 1 cannot split a pair, because a lone lead has no trail after it. When the
    // last unit is lone, the search starts at the string's size and must return npos.
    for (std::size_t i = inic::platform::utf8::FindLoneSurrogate(c.units);
         i != std::u16string::npos; i = inic::platform::utf8::FindLoneSurrogate(c.units, i + 1)) {
      found.push_back(i);
    }
    EXPECT_EQ(found, c.lone) << test::Quote(c.units);
  }
}

// A line cut short at its buffer keeps whole sequences only.
TEST(Utf8Encode, PrefixStopsBeforeTheFirstSequenceThatDoesNotFit) {
  const std::u16string units = u"a\u4E2D\U0001F600b";  // 1 + 3 + 4 + 1 bytes
  // Units count UTF-16 units, so the pair adds two. With capacity 7 the first two characters fill
  // 4 bytes and the pair would need 8, so the prefix stays at 2 units.
  const struct {
    std::size_t capacity;
    std::size_t units;
    std::string bytes;
  } cases[] = {
      {0, 0, ""},
      {3, 1, "a"},
      {4, 2, "a\xE4\xB8\xAD"},
      {7, 2, "a\xE4\xB8\xAD"},
      {8, 4, "a\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {20, 5,
       "a\xE4\xB8\xAD\xF0\x9F\x98\x80"
       "b"},
  };
  for (const auto& c : cases) {
    std::string out(c.capacity, 'x');
    const auto done = inic::platform::utf8::EncodePrefix(units, out.data(), c.capacity);
    EXPECT_EQ(done.units, c.units) << c.capacity;
    EXPECT_EQ(out.substr(0, done.bytes), c.bytes) << c.capacity;
  }
}

TEST(Utf8Encode, EscapedBytesAreWrittenAsThemselves) {
  using inic::platform::utf8::Errors;
  // DC80 and DCFF are the ends of the range that stands for raw bytes. DC7F lies just below it and
  // D800 is a lead, so both are still replaced and set the flag.
  const std::u16string units =
      u"\xDC80\xDCFF\xDC7F\xD800"
      u"a";
  // The length must be asked for in the same mode: 1 + 1 + 3 + 3 + 1 = 9 bytes here, against 13
  // without escapes.
  std::string out(EncodedLength(units, Errors::kEscapeBytes), 'x');
  bool replaced = false;
  EXPECT_EQ(EncodeUtf8(units, out.data(), out.size(), &replaced, Errors::kEscapeBytes),
            std::optional<std::size_t>(out.size()));
  EXPECT_EQ(out,
            "\x80\xFF\xEF\xBF\xBD\xEF\xBF\xBD"
            "a");
  EXPECT_TRUE(replaced);
  EXPECT_EQ(Encode(units),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "a");
}

}  // namespace
