// The parse of a text cut into pieces on several threads gives exactly the document of the one
// sequential Parse: content, order, hashes, bucket counts, chains and entry capacities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/ini/parallel_parse.h>
#include <inic/ini/text_encoding.h>
#include <inic/platform/memory.h>
#include <inic/platform/processors.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/test_support.h>

namespace {

using namespace std::literals;

template <class V>
void DescribeMap(const OrderedHashMap<V>& map, std::string& out) {
  out += "cap " + std::to_string(map.Capacity()) + " buckets";
  for (const std::int32_t head : map.Buckets()) out += " " + std::to_string(head);
  out += "\n";
}

// Everything a document's maps hold, links and room included.
std::string Anatomy(const CRaIniFile& document) {
  std::string out;
  const SectionMap& sections = document.Sections();
  DescribeMap(sections, out);
  for (const auto& section : sections) {
    out += test::Quote(section.key) + " " + std::to_string(section.hash) + " next " +
           std::to_string(section.next) + " name " + test::Quote(section.value.name) + " ";
    DescribeMap(section.value.keys, out);
    for (const auto& key : section.value.keys) {
      out += "  " + test::Quote(key.key) + " " + std::to_string(key.hash) + " next " +
             std::to_string(key.next) + " = " + test::Quote(key.value) + "\n";
    }
  }
  return out;
}

constexpr unsigned kThreadCounts[] = {2, 3, 4, 7};

// Texts whose cuts fall where the rules are subtle: repeated sections in later pieces, headers
// that open nothing, keys before the first header, NUL and CR line ends.
const std::u16string_view kTexts[] = {
    u"k=before\n[a]\nx=1\n[b]\ny=2\n[a]\nx=3\nz=4\n[c]\n[b]\ny=5\n[a]\nw=6"sv,
    u"[a]\nk=1\n[t\nk=2\n[b]\n [c]\nk=3\n[d=e]\nk=4\n[]\nk=5\n[[x]]\nk=6\n[f[g]\nk=7"sv,
    u"[a]\r\nk=1\r\n[b]\r\n\r\nk = 2 \r[c]\0k=3\0[a]\0k=4\0[d]\nv=[x]\n]k=8\n=z\n[e]"sv,
    u"[s]\nk=1\n[s]\nk=2\n[s]\nk=3\n[s]\nk=4\n[s]\nk=5\n[s]\nk=6\n[s]\nk=7\n[s]\nk=8"sv,
    u"[only one section]\nk=1\nk=2\nk=3\nk=4\nk=5\nk=6\nk=7\nk=8\nk=9\nk=10\nk=11"sv,
    u"[a]\nk=v\n[unclosed at the end"sv,
};

// Random texts over the units that steer the parse, with headers often enough to cut at.
std::u16string RandomText(std::mt19937& random, std::size_t length) {
  static constexpr char16_t kUnits[] = {u'[', u']', u'=', u'\n',     u'\r', u'\0', u' ',
                                        u'a', u'b', u'c', u'\u00E9', u'\n', u'['};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kUnits) - 1);
  std::u16string text;
  while (text.size() < length) {
    if (random() % 5 == 0) text += random() % 2 ? u"\n[s" : u"\n[t";
    text += kUnits[pick(random)];
  }
  return text;
}

// A document that already holds some of the sections the texts name, as LoadFromMemory meets.
void Prefill(CRaIniFile& document) {
  const std::u16string text = u"[b]\ny=old\n[zz]\n[a]\nx=old";
  document.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
}

void ExpectSameAsSequential(const std::u16string& text, bool prefilled) {
  CRaIniFile sequential;
  if (prefilled) Prefill(sequential);
  sequential.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  const std::string expected = Anatomy(sequential);
  for (const unsigned threads : kThreadCounts) {
    CRaIniFile pieces;
    if (prefilled) Prefill(pieces);
    inic::ParseInPieces(pieces, text.data(), static_cast<std::uint32_t>(text.size()), threads);
    ASSERT_EQ(Anatomy(pieces), expected) << threads << " threads on " << test::Quote(text);
  }
}

TEST(ConcurrentParse, PiecesGiveTheSequentialDocument) {
  for (const std::u16string_view text : kTexts) {
    for (const bool prefilled : {false, true})
      ExpectSameAsSequential(std::u16string(text), prefilled);
  }
  for (const std::string& file : test::TextSamples(INIC_SOURCE_DIR)) {
    // Each file read as UTF-16LE units, as LoadFromMemory takes data without a mark.
    std::u16string units(file.size() / 2, u'\0');
    std::memcpy(units.data(), file.data(), units.size() * 2);
    ExpectSameAsSequential(units, false);
    ExpectSameAsSequential(inic::Utf8ToWide(file.data(), static_cast<std::uint32_t>(file.size())),
                           false);
  }
  std::mt19937 random(15);
  for (std::size_t i = 0; i < 150; ++i)
    ExpectSameAsSequential(RandomText(random, 40 + i), i % 3 == 0);
}

TEST(ConcurrentParse, Utf8PiecesDecodeAndParseAsTheWhole) {
  std::vector<std::string> inputs = test::TextSamples(INIC_SOURCE_DIR);
  inputs.push_back("[a]\nk=\xE4\xB8\n[b]\nv=\xF0\x9F\x98\r[c]\n\xC3\xA9=\xC3\n[a]\nk=2\xE4");
  std::mt19937 random(16);
  for (std::size_t i = 0; i < 60; ++i) inputs.push_back(test::U8(RandomText(random, 60 + i)));
  for (const std::string& bytes : inputs) {
    const auto count = static_cast<std::uint32_t>(bytes.size());
    CRaIniFile sequential;
    const std::u16string text = inic::Utf8ToWide(bytes.data(), count);
    sequential.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
    for (const unsigned threads : kThreadCounts) {
      CRaIniFile pieces;
      EXPECT_EQ(inic::DecodeUtf8AndParseInPieces(pieces, bytes.data(), count, threads),
                text.size());
      ASSERT_EQ(Anatomy(pieces), Anatomy(sequential)) << threads << " threads";
    }
  }
}

// Pieces larger than the steps they are decoded in: multi-byte and ill-formed text around where
// the steps would end, sections met again in later steps, and one section longer than many steps.
TEST(ConcurrentParse, Utf8DecodedInStepsBehindTheParseParsesAsTheWhole) {
  std::string bytes;
  for (int s = 0; bytes.size() < (std::size_t{3} << 20); ++s) {
    bytes += "[r\xC3\xA9gion " + std::to_string(s % 900) + "]\r\n";
    const int keys = s == 40 ? 60'000 : 10 + s % 30;
    for (int k = 0; k < keys; ++k) {
      bytes += "\xE4\xB8\xAD" + std::to_string((s + k) % 23) + " = \xF0\x9F\x98\x80 " +
               std::to_string(s * k) + (k % 7 == 0 ? "\xE4\xB8\r\n" : "\xC3\r\n");
    }
  }
  const auto count = static_cast<std::uint32_t>(bytes.size());
  CRaIniFile sequential;
  const std::u16string text = inic::Utf8ToWide(bytes.data(), count);
  sequential.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  const std::string expected = Anatomy(sequential);
  for (const unsigned threads : kThreadCounts) {
    inic::platform::LargeBuffer buffer(bytes.size());
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    CRaIniFile pieces;
    EXPECT_EQ(inic::DecodeUtf8AndParseInPieces(pieces, static_cast<const char*>(buffer.data()),
                                               count, threads, &buffer),
              text.size());
    ASSERT_EQ(Anatomy(pieces), expected) << threads << " threads";
  }
}

TEST(ConcurrentParse, LargeLoadsGoOnSeveralThreadsAndSmallOnesStayOnOne) {
  EXPECT_EQ(inic::ParseThreadsFor(0), 1u);
  EXPECT_EQ(inic::ParseThreadsFor(50'000), 1u);
  const unsigned processors = inic::platform::AvailableProcessors();
  EXPECT_EQ(inic::ParseThreadsFor(std::size_t{100} << 20) > 1, processors > 1);
  EXPECT_LE(inic::ParseThreadsFor(std::size_t{100} << 20), std::min(processors, 8u));

  // A text large enough to be split by the load itself, from memory and from a file.
  std::u16string text;
  for (int s = 0; text.size() < (std::size_t{5} << 20); ++s) {
    text += u"[section " + test::U16(std::to_string(s % 7000)) + u"]\r\n";
    for (int k = 0; k < 20; ++k) {
      text += u"key" + test::U16(std::to_string(k)) + u" = value " +
              test::U16(std::to_string(s * k)) + u"\r\n";
    }
  }
  EXPECT_EQ(inic::ParseThreadsFor(text.size()) > 1, processors > 1);
  CRaIniFile sequential;
  sequential.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  const std::string bytes = "\xFF\xFE" + test::Utf16LeBytes(text);
  CRaIniFile fromMemory;
  ASSERT_TRUE(fromMemory.LoadFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  EXPECT_EQ(Anatomy(fromMemory), Anatomy(sequential));

  const std::string utf8 = "\xEF\xBB\xBF" + test::U8(text);
  CRaIniFile fromUtf8;
  ASSERT_TRUE(fromUtf8.LoadFromMemory(utf8.data(), static_cast<std::uint32_t>(utf8.size())));
  EXPECT_EQ(Anatomy(fromUtf8), Anatomy(sequential));

  const test::ScratchDir dir;
  test::WriteBytes(dir / "utf16.ini", bytes);
  test::WriteBytes(dir / "utf8.ini", utf8);
  for (const char* name : {"utf16.ini", "utf8.ini"}) {
    CRaIniFile fromFile;
    ASSERT_TRUE(fromFile.Open(dir.Wide(name).c_str()));
    EXPECT_EQ(Anatomy(fromFile), Anatomy(sequential)) << name;
  }
}

// Text in a buffer of the load's own kind, which the parse may give back behind it.
std::u16string_view CopyInto(inic::platform::LargeBuffer& buffer, const std::u16string& text) {
  buffer = inic::platform::LargeBuffer(text.size() * sizeof(char16_t));
  std::memcpy(buffer.data(), text.data(), text.size() * sizeof(char16_t));
  return {static_cast<const char16_t*>(buffer.data()), text.size()};
}

TEST(ConcurrentParse, TextGivenBackBehindTheParseParsesAsTheWhole) {
  // Many steps of the release, sections met again across them, and CR LF line ends.
  std::u16string text;
  for (int s = 0; text.size() < (std::size_t{9} << 18); ++s) {
    text += u"[section " + test::U16(std::to_string(s % 5000)) + u"]\r\n";
    for (int k = 0; k < 12; ++k) {
      text += u"key" + test::U16(std::to_string((s + k) % 17)) + u" = value " +
              test::U16(std::to_string(s * k)) + u"\r\n";
    }
  }
  CRaIniFile sequential;
  sequential.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  const std::string expected = Anatomy(sequential);

  inic::platform::LargeBuffer buffer;
  const std::u16string_view released = CopyInto(buffer, text);
  CRaIniFile stepped;
  inic::ParseReleasingBehind(stepped, released.data(), 0, released.size(), buffer);
  EXPECT_EQ(Anatomy(stepped), expected);
#if defined(__linux__)
  // The text's pages went back to the system, which gives them back cleared.
  EXPECT_EQ(released[released.size() / 2], u'\0');
#endif

  for (const unsigned threads : kThreadCounts) {
    const std::u16string_view copy = CopyInto(buffer, text);
    CRaIniFile pieces;
    inic::ParseInPieces(pieces, copy.data(), static_cast<std::uint32_t>(copy.size()), threads,
                        &buffer);
    ASSERT_EQ(Anatomy(pieces), expected) << threads << " threads";
  }

  // The loads of a file, which give back the buffer they read it into.
  const test::ScratchDir dir;
  test::WriteBytes(dir / "utf16.ini", "\xFF\xFE" + test::Utf16LeBytes(text));
  test::WriteBytes(dir / "utf8.ini", "\xEF\xBB\xBF" + test::U8(text));
  for (const char* name : {"utf16.ini", "utf8.ini"}) {
    CRaIniFile loaded;
    ASSERT_TRUE(loaded.Open(dir.Wide(name).c_str()));
    EXPECT_EQ(Anatomy(loaded), expected) << name;
  }
}

}  // namespace
