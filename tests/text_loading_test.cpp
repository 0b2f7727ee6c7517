/*
 * Pins down how CRaIniFile takes in text, from a file through Open and Load and from memory
 * through LoadFromMemory. The tests write bytes to a scratch directory or pass them directly, then
 * compare test::Dump, the return value and the loaded and unicode flags with what is expected.
 * Those flags outlast a call: once a file load has set the loaded flag, Open and Load refuse,
 * while LoadFromMemory still merges. Tables of cases cover the encodings and the flags; single
 * tests cover reads, handles, large texts and C locales.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <inic/ini/ini_file.h>
#include <inic/ini/text_encoding.h>
#include <inic/tests/file_call_recorder.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using test::Utf16LeBytes;

// Both marks are defined ahead of the case tables, which use them while being initialised: within
// a file, dynamic initialisation follows the order of definition.
const std::string kUtf16Mark = "\xFF\xFE";
const std::string kUtf8Mark = "\xEF\xBB\xBF";

class TextLoadingTest : public testing::Test {
 protected:
  // Writes bytes to a file and opens it with a fresh document.
  bool OpenBytes(const std::string& bytes, const char* name = "in.ini") {
    test::WriteBytes(dir_ / name, bytes);
    // document_ lives as long as the test, so a second call in one test meets the flags and
    // sections the first one left. The tests on repeated loads rely on that.
    return document_.Open(dir_.Wide(name).c_str());
  }

  test::ScratchDir dir_;
  CRaIniFile document_;
};

struct FileCase {
  const char* what;
  std::string bytes;
  // What Open returns, which is not the same as being loaded: the UTF-8 mark alone gives false
  // here, yet IsLoaded is expected to be true for each row.
  bool result;
  const char* content;  // test::Dump of the document afterwards
  bool unicode;
  bool in_c_locale = false;  // the content is what the C locale's codeset gives
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.what;
}

// Literals holding NULs carry explicit lengths, since the conversion from a bare literal stops at
// the first one: [a], NUL, k=v, NUL, j=w makes 3+1+3+1+3 = 11 units. In the invalid UTF-8 row, FF
// gives one U+FFFD and the cut-off E4 B8 gives one for both bytes.
const FileCase kFileCases[] = {
    {"UTF-16LE", kUtf16Mark + Utf16LeBytes(u"[a]\r\nk=v\r\n[\u4E2D]"), true,
     R"("a"{"k":"v"} "\u4E2D"{})", true},
    {"UTF-16LE, odd byte dropped", kUtf16Mark + Utf16LeBytes(u"[a]\nk=v") + "w", true,
     R"("a"{"k":"v"})", true},
    {"UTF-16LE, NUL units end lines",
     kUtf16Mark + Utf16LeBytes(std::u16string(u"[a]\0k=v\0j=w", 11)), true,
     R"("a"{"k":"v","j":"w"})", true},
    {"UTF-16LE mark alone", kUtf16Mark, true, "", true},
    {"UTF-16LE mark and one byte", kUtf16Mark + "[", true, "", true},
    {"UTF-8", kUtf8Mark + "[caf\xC3\xA9]\nk=\xE4\xB8\xAD", true, R"("caf\u00E9"{"k":"\u4E2D"})",
     false},
    {"UTF-8, invalid bytes replaced", kUtf8Mark + "[a]\nk=\xFFx\xE4\xB8", true,
     R"("a"{"k":"\uFFFDx\uFFFD"})", false},
    {"UTF-8 mark alone", kUtf8Mark, false, "", false},
    {"UTF-8 mark and NUL", kUtf8Mark + std::string(1, '\0'), true, "", false},
    {"no mark: ANSI, UTF-8 in the C locale", "[a]\nk=v\xC3\xA9", true, R"("a"{"k":"v\u00E9"})",
     false, true},
    {"no mark, NUL bytes end lines", std::string("[a]\0k=v", 7), true, R"("a"{"k":"v"})", false},
    {"single byte FF is ANSI", "\xFF", true, "", false},
    {"two bytes FF FF are ANSI", "\xFF\xFF[a]", true, R"()", false},
    {"UTF-8 mark cut short is ANSI", "\xEF\xBB[a]", true, "", false},
    {"big-endian mark is ANSI", "\xFE\xFF" + std::string("\0[\0a\0]", 6), true, "", false},
    {"UTF-16LE without a mark is ANSI", Utf16LeBytes(u"[a]"), true, "", false},
};

// WithParamInterface rather than TestWithParam, because the fixture already derives from
// testing::Test and a second copy of that base would make it ambiguous.
class FileEncodingTest : public TextLoadingTest, public testing::WithParamInterface<FileCase> {};

TEST_P(FileEncodingTest, RecognisesTheEncodingByItsMark) {
  const FileCase& c = GetParam();
  if (c.in_c_locale && !test::kPlatform.locale_codeset) GTEST_SKIP() << "no C locale codeset here";
  EXPECT_EQ(OpenBytes(c.bytes), c.result) << c.what;
  EXPECT_EQ(test::Dump(document_), c.content) << c.what;
  EXPECT_TRUE(document_.IsLoaded()) << c.what;
  EXPECT_EQ(document_.IsUnicode(), c.unicode) << c.what;
  EXPECT_FALSE(document_.Load()) << "a second Load must refuse: " << c.what;
}

INSTANTIATE_TEST_SUITE_P(Files, FileEncodingTest, testing::ValuesIn(kFileCases));

TEST_F(TextLoadingTest, ReadsTheFileInOneCallOfItsSize) {
  test::FileCallRecorder recorder;
  const std::string bytes = kUtf16Mark + Utf16LeBytes(u"[a]\nk=v");
  ASSERT_TRUE(OpenBytes(bytes));
  // The two-byte mark and seven units of two bytes make one read of 16. Several reads, or one of
  // another size, would fail here.
  EXPECT_EQ(recorder.reads(),
            (std::vector<std::uint32_t>{static_cast<std::uint32_t>(bytes.size())}));
}

// Large texts are parsed from a buffer whose memory is given back behind the parse; what is
// still to be read must stay intact. The same text from memory, parsed without that, is the
// reference.
TEST_F(TextLoadingTest, LargeTextLoadsTheSameFromAFileAsFromMemory) {
  // About 10 MB as UTF-16: several steps of memory given back.
  const std::u16string filler(100, u'\u00E9');
  std::u16string text;
  for (int s = 0; s < 2000; ++s) {
    text += u"[Section." + test::U16(std::to_string(s)) + u"]\r\n";
    for (int k = 0; k < 20; ++k) {
      // Each value ends in its own running number, up to 1999 * 20 + 19 = 39999, so text lost or
      // taken from the wrong place in the buffer shows up as a difference.
      text += u"Key." + test::U16(std::to_string(k)) + u" = \u4E2D " + filler +
              test::U16(std::to_string(s * 20 + k)) + u"\r\n";
    }
  }
  CRaIniFile fromMemory;
  fromMemory.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8);
    const std::string bytes = utf8 ? kUtf8Mark + test::U8(text) : kUtf16Mark + Utf16LeBytes(text);
    CRaIniFile fromFile;
    test::WriteBytes(dir_ / "large.ini", bytes);
    ASSERT_TRUE(fromFile.Open(dir_.Wide("large.ini").c_str()));
    ASSERT_EQ(fromFile.GetSectionCount(), 2000);
    bool same = true;
    for (std::uint32_t i = 0; i < 2000; ++i) {
      const auto& a = fromFile.Sections().At(i);
      const auto& b = fromMemory.Sections().At(i);
      // One flag replaces some 40000 separate expectations. The order of the && matters: key
      // counts are compared first, so the loop below does not index past the shorter section, and
      // it stops at the first difference.
      same = same && a.key == b.key && a.value.keys.Count() == b.value.keys.Count();
      for (std::uint32_t k = 0; same && k < a.value.keys.Count(); ++k) {
        same = a.value.keys.At(k).key == b.value.keys.At(k).key &&
               a.value.keys.At(k).value == b.value.keys.At(k).value;
      }
    }
    EXPECT_TRUE(same);
    // Checks against a fixed value as well, because the comparison above would pass if both loads
    // went wrong alike.
    EXPECT_EQ(fromFile.GetString(u"Section.1999", u"Key.19"), u"\u4E2D " + filler + u"39999");
  }
}

TEST_F(TextLoadingTest, OpenRecordsThePathBeforeTesting) {
  EXPECT_FALSE(document_.Open(nullptr));
  EXPECT_EQ(document_.GetPath(), u"");
  EXPECT_FALSE(document_.Open(u""));
  EXPECT_EQ(document_.GetPath(), u"");

  const std::u16string missing = dir_.Wide("missing.ini");
  // The path is kept although the open fails, and a later Load works from it;
  // ShortReadLeavesTheDocumentUnchanged depends on that.
  EXPECT_FALSE(document_.Open(missing.c_str()));
  EXPECT_EQ(document_.GetPath(), missing);

  const std::u16string directory = test::WidePath(dir_.path());
  EXPECT_FALSE(document_.Open(directory.c_str()));
  EXPECT_EQ(document_.GetPath(), directory);
  EXPECT_FALSE(document_.IsLoaded());

  EXPECT_FALSE(document_.Load());  // the directory still cannot be read
  EXPECT_FALSE(document_.IsLoaded());
}

TEST_F(TextLoadingTest, EmptyFileIsNotLoadedAndAnotherCanBe) {
  EXPECT_FALSE(OpenBytes("", "empty.ini"));
  EXPECT_FALSE(document_.IsLoaded());
  // True is where a new document starts, so this shows the failed open left the flag alone.
  EXPECT_TRUE(document_.IsUnicode());
  EXPECT_TRUE(OpenBytes("[a]", "next.ini"));
  EXPECT_EQ(test::Dump(document_), R"("a"{})");
}

TEST_F(TextLoadingTest, TextIsLoadedAtMostOnce) {
  ASSERT_TRUE(OpenBytes("[a]\nk=v", "first.ini"));
  const std::u16string second = dir_.Wide("second.ini");
  test::WriteBytes(dir_ / "second.ini", "[b]");
  EXPECT_FALSE(document_.Open(second.c_str()));
  EXPECT_EQ(document_.GetPath(), second);
  EXPECT_EQ(test::Dump(document_), R"("a"{"k":"v"})");

  document_.Clear();
  EXPECT_EQ(document_.Sections().Count(), 0u);
  EXPECT_EQ(document_.FindSection(u"a"), nullptr);
  // The path now names second.ini, which exists and holds a section, so the refusal comes from the
  // loaded flag: Clear drops the sections but does not reset it.
  EXPECT_FALSE(document_.Load());
}

TEST_F(TextLoadingTest, UTF8MarkAloneStopsLaterLoads) {
  EXPECT_FALSE(OpenBytes(kUtf8Mark, "mark.ini"));
  // Unlike an empty file, a lone mark counts as a load even though Open returned false, which is
  // why the next file is refused.
  EXPECT_TRUE(document_.IsLoaded());
  EXPECT_FALSE(OpenBytes("[a]", "good.ini"));
  EXPECT_EQ(document_.Sections().Count(), 0u);
}

TEST_F(TextLoadingTest, ShortReadLeavesTheDocumentUnchanged) {
  // Once with a read that stops a byte early, once with a read that delivers nothing.
  for (const std::int64_t budget : {std::int64_t{5}, std::int64_t{0}}) {
    CRaIniFile document;
    // A new document reports unicode as true, so the flag is first brought to false; otherwise a
    // failed load that reset it would go unnoticed.
    ASSERT_FALSE(document.LoadFromMemory(kUtf8Mark.data(), 3));  // m_unicode false, m_loaded not
    test::WriteBytes(dir_ / "short.ini", "[a]\nk=v");            // 7 bytes, no mark
    test::FileCallRecorder recorder;
    recorder.LimitReads(budget);
    EXPECT_FALSE(document.Open(dir_.Wide("short.ini").c_str())) << budget;
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_FALSE(document.IsUnicode());
    EXPECT_EQ(document.Sections().Count(), 0u);
    // -1 lifts the limit, and Load then reads the path that the failed Open recorded.
    recorder.LimitReads(-1);
    EXPECT_TRUE(document.Load()) << "the failed read did not count as a load";
    EXPECT_EQ(test::Dump(document), R"("a"{"k":"v"})");
  }
}

#ifndef _WIN32
TEST_F(TextLoadingTest, FileOf4GiBOrMoreIsRefused) {
  const auto path = dir_ / "huge.ini";
  test::WriteBytes(path, "");
  // Sparse: 4 GiB and 8 bytes, whose low 32 bits alone would read as an 8-byte file.
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // ftruncate sets the length without writing data. The shift is done in off_t because shifting a
  // 32-bit int by 32 is undefined.
  const bool sized = ::ftruncate(fd, (off_t{1} << 32) + 8) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "the file system cannot hold a sparse 4 GiB file";
  EXPECT_FALSE(document_.Open(test::WidePath(path).c_str()));
  EXPECT_FALSE(document_.IsLoaded());
  EXPECT_TRUE(document_.IsUnicode());
}

// The count takes in ".", ".." and the descriptor opendir itself uses, a surplus that is the same
// each time, so two counts can be compared but one alone means little. Returns -1 where
// /proc/self/fd cannot be opened.
int OpenDescriptorCount() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

TEST_F(TextLoadingTest, LoadClosesItsHandleOnEveryPath) {
  if (OpenDescriptorCount() < 0) GTEST_SKIP() << "no /proc/self/fd";
  const int before = OpenDescriptorCount();
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"utf16", kUtf16Mark + Utf16LeBytes(u"[a]")},
      {"utf8", kUtf8Mark},
      {"ansi", "[a]"},
  };
  for (const auto& [name, bytes] : files) {
    CRaIniFile document;
    test::WriteBytes(dir_ / name, bytes);
    document.Open(dir_.Wide(name).c_str());
  }
  {
    CRaIniFile document;
    test::FileCallRecorder recorder;
    recorder.LimitReads(1);
    // Reuses the 3-byte "ansi" file that the loop wrote, with reads limited to 1 byte, to cover
    // the way out after a short read.
    EXPECT_FALSE(document.Open(dir_.Wide("ansi").c_str()));
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}
#endif

TEST_F(TextLoadingTest, AnsiFileInALatin1Locale) {
#ifndef _WIN32
  USE_LOCALE_OR_SKIP("en_US.ISO-8859-1");
  // Latin-1 maps each byte to the code point of the same value, so E9 becomes U+00E9 and FF
  // becomes U+00FF.
  EXPECT_TRUE(OpenBytes("[caf\xE9]\nk=\xFF"));
  EXPECT_EQ(test::Dump(document_), R"("caf\u00E9"{"k":"\u00FF"})");
  EXPECT_FALSE(document_.IsUnicode());
#else
  GTEST_SKIP() << "the ANSI code page of Windows is the system's";
#endif
}

TEST_F(TextLoadingTest, AnsiConversionThatNeedsMoreThanTwiceTheBytes) {
#ifndef _WIN32
  // In TSCII the byte 0x82 stands for four units, so the first conversion runs out of room and
  // the retry with four units per byte completes it.
  USE_LOCALE_OR_SKIP("ta_IN.TSCII");
  const std::string name(5, '\x82');
  const std::u16string wide = inic::MultiByteToWide(0, name.data(), 5);
  ASSERT_EQ(wide.size(), 20u);
  EXPECT_TRUE(OpenBytes("[" + name + "]\nk=v"));
  ASSERT_EQ(document_.Sections().Count(), 1u);
  EXPECT_EQ(document_.Sections().At(0).key, wide);
  EXPECT_EQ(document_.Sections().At(0).value.keys.At(0).value, u"v");
#else
  GTEST_SKIP() << "the ANSI code page of Windows is the system's";
#endif
}

TEST(MultiByteToWide, ConvertsOrGivesEmpty) {
  EXPECT_EQ(inic::Utf8ToWide("k=\xC3\xA9\xFF", 5), u"k=\u00E9\uFFFD");
  EXPECT_EQ(inic::MultiByteToWide(65001, "abc", 2), u"ab");
  EXPECT_EQ(inic::MultiByteToWide(65001, "abc", 0), u"");  // the platform refuses empty input
  EXPECT_EQ(inic::MultiByteToWide(65001, nullptr, 4), u"");
  const std::string nuls(3, '\0');
  EXPECT_EQ(inic::Utf8ToWide(nuls.data(), 3), std::u16string(3, u'\0'));
}

struct MemoryCase {
  const char* what;
  std::string bytes;
  bool result;
  const char* content;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.what;
}

// Without a mark, the four ASCII bytes 5B 61 5D 0A pair up as the units 615B and 0A5D. Neither is
// a bracket or a line end, so no section is found and the load gives false.
const MemoryCase kMemoryCases[] = {
    {"UTF-16LE with mark", kUtf16Mark + Utf16LeBytes(u"[a]\nk=v"), true, R"("a"{"k":"v"})"},
    {"UTF-16LE without mark", Utf16LeBytes(u"[a]\n"), true, R"("a"{})"},
    {"ASCII without mark reads as UTF-16LE", "[a]\n", false, ""},
    {"odd byte dropped", Utf16LeBytes(u"[a]\nk=v") + "x", true, R"("a"{"k":"v"})"},
    {"UTF-8 with mark", kUtf8Mark + "[\xC3\xA9]", true, R"("\u00E9"{})"},
    {"single byte", "[", false, ""},
};

class MemoryEncodingTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryEncodingTest, TakesDataWithoutAMarkAsUtf16) {
  const MemoryCase& c = GetParam();
  CRaIniFile document;
  EXPECT_EQ(document.LoadFromMemory(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())),
            c.result)
      << c.what;
  EXPECT_EQ(test::Dump(document), c.content) << c.what;

  // The same from an address that is not aligned for 16-bit units.
  const auto shifted = std::make_unique<char[]>(c.bytes.size() + 1);
  // The array starts at an even address, so one byte further in is odd.
  std::memcpy(shifted.get() + 1, c.bytes.data(), c.bytes.size());
  // A second document, because loading into the first would merge with its sections and could hide
  // a failure.
  CRaIniFile again;
  EXPECT_EQ(again.LoadFromMemory(shifted.get() + 1, static_cast<std::uint32_t>(c.bytes.size())),
            c.result)
      << c.what;
  EXPECT_EQ(test::Dump(again), c.content) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Memory, MemoryEncodingTest, testing::ValuesIn(kMemoryCases));

TEST_F(TextLoadingTest, LoadFromMemoryMergesIntoWhatIsThere) {
  ASSERT_TRUE(OpenBytes("[a]\nx=1\n[b]"));
  const std::string more = Utf16LeBytes(u"[a]\nx=2\ny=3\n[c]");
  // LoadFromMemory is not stopped by the loaded flag the file left. The new x replaces 1 with 2, y
  // joins the existing [a], [b] stays and [c] is added at the end.
  EXPECT_TRUE(document_.LoadFromMemory(more.data(), static_cast<std::uint32_t>(more.size())));
  EXPECT_EQ(test::Dump(document_), R"("a"{"x":"2","y":"3"} "b"{} "c"{})");
  EXPECT_TRUE(document_.IsUnicode());

  // Nothing of its own, but the document holds sections.
  const std::string nothing = "\n\n";
  // The two bytes form the single unit 0A0A, which yields no section. True therefore reports that
  // the document holds sections, not that this call added any.
  EXPECT_TRUE(document_.LoadFromMemory(nothing.data(), 2));
}

// Each event starts from a document whose flags are both false (a UTF-8 mark alone, from
// memory, leaves m_loaded false and sets m_unicode false), so "unchanged" is told from "set".
struct FlagCase {
  const char* what;
  std::function<bool(CRaIniFile&, const test::ScratchDir&)> event;
  bool result;
  bool loaded;
  bool unicode;
};

bool OpenFile(CRaIniFile& document, const test::ScratchDir& dir, const std::string& bytes) {
  test::WriteBytes(dir / "flags.ini", bytes);
  return document.Open(dir.Wide("flags.ini").c_str());
}

bool FromMemory(CRaIniFile& document, const std::string& bytes) {
  return document.LoadFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A lone UTF-8 mark differs by source: from a file it sets the loaded flag, from memory it does
// not. A lone UTF-16LE mark from memory returns false as well but sets both flags.
const FlagCase kFlagCases[] = {
    {"Load with empty path", [](CRaIniFile& d, auto&) { return d.Load(); }, false, false, false},
    {"Open of a missing file",
     [](CRaIniFile& d, auto& dir) { return d.Open(dir.Wide("none").c_str()); }, false, false,
     false},
    {"Open of a directory",
     [](CRaIniFile& d, auto& dir) { return d.Open(test::WidePath(dir.path()).c_str()); }, false,
     false, false},
    {"Open of an empty file", [](CRaIniFile& d, auto& dir) { return OpenFile(d, dir, ""); }, false,
     false, false},
    {"Load, UTF-16LE mark",
     [](CRaIniFile& d, auto& dir) { return OpenFile(d, dir, kUtf16Mark + Utf16LeBytes(u"[a]")); },
     true, true, true},
    {"Load, UTF-8 mark, text empty",
     [](CRaIniFile& d, auto& dir) { return OpenFile(d, dir, kUtf8Mark); }, false, true, false},
    {"Load, no mark", [](CRaIniFile& d, auto& dir) { return OpenFile(d, dir, "[a]"); }, true, true,
     false},
    {"LoadFromMemory, null data", [](CRaIniFile& d, auto&) { return d.LoadFromMemory(nullptr, 4); },
     false, false, false},
    {"LoadFromMemory, size 0", [](CRaIniFile& d, auto&) { return d.LoadFromMemory("[a]", 0); },
     false, false, false},
    {"LoadFromMemory, UTF-16LE mark",
     [](CRaIniFile& d, auto&) { return FromMemory(d, kUtf16Mark); }, false, true, true},
    {"LoadFromMemory, UTF-8 mark, text",
     [](CRaIniFile& d, auto&) { return FromMemory(d, kUtf8Mark + "[a]"); }, true, true, false},
    {"LoadFromMemory, UTF-8 mark, no text",
     [](CRaIniFile& d, auto&) { return FromMemory(d, kUtf8Mark); }, false, false, false},
    {"LoadFromMemory, no mark",
     [](CRaIniFile& d, auto&) { return FromMemory(d, Utf16LeBytes(u"[a]")); }, true, true, true},
    {"Clear",
     [](CRaIniFile& d, auto&) {
       d.Clear();
       return false;
     },
     false, false, false},
};

TEST(TextLoadingFlags, ChangeOnlyAsTheLoadsSay) {
  for (const FlagCase& c : kFlagCases) {
    // A directory for each case keeps "none" missing and stops a flags.ini from one case reaching
    // the next.
    test::ScratchDir dir;
    CRaIniFile document;
    ASSERT_FALSE(FromMemory(document, kUtf8Mark));
    ASSERT_FALSE(document.IsLoaded());
    ASSERT_FALSE(document.IsUnicode());
    EXPECT_EQ(c.event(document, dir), c.result) << c.what;
    EXPECT_EQ(document.IsLoaded(), c.loaded) << c.what;
    EXPECT_EQ(document.IsUnicode(), c.unicode) << c.what;
  }
}

}  // namespace
