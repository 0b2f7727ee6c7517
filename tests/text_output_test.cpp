/*
 * Builds small INI documents in memory or from bytes, renders them with ToText, ToAnsiText and
 * AppendKeys, and saves them with SaveAs, SaveTextFile and Save, comparing the exact units or
 * bytes that come out. The rendering tests need no files. The save tests share a fixture that
 * gives each test its own scratch directory, where they also check that a save leaves no extra
 * file behind. Round trips load a document, save it, load the result again and compare dumps of
 * the two, so what is written must also mean the same when read.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/tests/file_call_recorder.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;

// The three constants are the renderings of Fill's sections in document order. Expected texts are
// made by joining the parts that an exclusion list should leave.
const std::u16string kLinesA = u"[A]\r\nx=1\r\ny=2\r\n";
const std::u16string kLinesB = u"[B]\r\n";
const std::u16string kLinesT = u"[T\tU]\r\nz=3\r\n";

// A holding x=1 and y=2, B without keys, and a section whose name holds a tab.
void Fill(CRaIniFile& doc) {
  doc.SetString(u"A", u"x", u"1");
  doc.SetString(u"A", u"y", u"2");
  // A null value for a missing key creates the section but no key. The second call finds the
  // section already there, and the rendering must still hold a single [B].
  doc.SetString(u"B", u"k", nullptr);
  doc.SetString(u"B", u"k", nullptr);
  doc.SetString(u"T\tU", u"z", u"3");
}

// A failed rendering is recorded as a test failure without stopping the test, so the returned text
// may then be compared as well.
std::u16string Text(const CRaIniFile& doc, const char16_t* exclusions = nullptr) {
  std::u16string out;
  EXPECT_TRUE(doc.ToText(out, exclusions));
  return out;
}

// The order of directory_iterator is unspecified, so callers compare the result only with an empty
// list or a single name. Sort it before expecting two or more.
std::vector<std::string> Listing(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Makes the file calls' writes run short for the life of the object.
class WriteBudget {
 public:
  // Callers put the object in an inner block, so that the limit has ended before they read the
  // file back or write the next one.
  explicit WriteBudget(std::int64_t bytes) { calls_.LimitWrites(bytes); }

 private:
  test::FileCallRecorder calls_;
};

// Systems spell the name of this locale differently. The second spelling is tried only if the
// first is refused, and false lets the caller skip its test.
bool UseLatin1(test::LocaleScope& locale) {
  return locale.Use("en_US.ISO-8859-1") || locale.Use("en_US.iso88591");
}

TEST(ToText, ExclusionListsLeaveOutSectionsByExactName) {
  CRaIniFile doc;
  Fill(doc);
  const std::u16string all = kLinesA + kLinesB + kLinesT;
  struct Case {
    const char16_t* exclusions;
    std::u16string expected;
  };
  // Only spaces separate names, and runs of them count as one: "  B   A " drops A and B and leaves
  // the tabbed section. A name must match whole, so "AB" drops neither A nor B.
  const Case cases[] = {
      {nullptr, all},
      {u"", all},
      {u"   ", all},
      {u"B", kLinesA + kLinesT},
      {u"B B", kLinesA + kLinesT},
      {u"  B   A ", kLinesT},
      {u"A B T\tU", u""},
      {u"T\tU", kLinesA + kLinesB},
      {u"b a", all},  // no case folding
      {u"T", all},    // a tab belongs to the name
      {u"B\t", all},
      {u"AB", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Quote(c.exclusions ? c.exclusions : u"(null)"));
    // Starting with text in the string shows that ToText replaces the content, also when the
    // rendering is empty.
    std::u16string out = u"earlier content";
    EXPECT_TRUE(doc.ToText(out, c.exclusions));
    EXPECT_EQ(out, c.expected);
  }

  // The list is a writable array here, so splitting it in place by overwriting its separators
  // would show up as a difference from the copy.
  char16_t list[] = u"  B   A ";
  const std::u16string copy = list;
  Text(doc, list);
  EXPECT_EQ(std::u16string(list), copy);
}

TEST(ToText, WritesKeysAndValuesUnitForUnit) {
  CRaIniFile doc;
  // The value is a backslash followed by the letter n, two units, and must come out as these two.
  // Nothing is escaped: the raw LF and CR of the next value go out as they are too.
  doc.SetString(u"S", u"a=b", u"x\\ny");
  doc.SetString(u"S", u"lf", u"1\n2\r3");
  doc.SetString(u"S", u"sp", u" v ");
  doc.SetString(u"S", u"empty", u"");
  doc.SetString(u"\u4E2D", u"\U0001F600", u"\u00E9");
  EXPECT_EQ(Text(doc),
            u"[S]\r\na=b=x\\ny\r\nlf=1\n2\r3\r\nsp= v \r\nempty=\r\n"
            u"[\u4E2D]\r\n\U0001F600=\u00E9\r\n");

  // The header is the section's key, whatever its name member says.
  doc.FindSection(u"S")->name = u"renamed";
  EXPECT_EQ(Text(doc, u"\u4E2D"), u"[S]\r\na=b=x\\ny\r\nlf=1\n2\r3\r\nsp= v \r\nempty=\r\n");
}

// Indented lines load as keys that begin with a bracket; written as they stand they would read
// back as a header, or lose the bracket.
TEST(ToText, KeysBeginningWithABracketReadBackAsKeys) {
  CRaIniFile doc;
  // Indentation makes these lines keys named "[", "]k" and "[t]". Without it, "[t]=3" would be
  // taken for a header.
  const std::string text = test::Utf16LeBytes(u"[s]\r\n  [=1\r\n ]k=2\r\n  [t]=3\r\n");
  ASSERT_TRUE(doc.LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size())));
  const std::u16string rendered = Text(doc);
  // Whatever the indentation was, one space is written before such a key: the two spaces before
  // "[" shrink to one.
  EXPECT_EQ(rendered, u"[s]\r\n [=1\r\n ]k=2\r\n [t]=3\r\n");

  CRaIniFile again;
  const std::string bytes = test::Utf16LeBytes(rendered);
  ASSERT_TRUE(again.LoadFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  // Equal dumps show that the added space is dropped again on loading and does not become part of
  // the key.
  EXPECT_EQ(test::Dump(again), test::Dump(doc));
}

TEST(ToText, EmptyDocumentRendersEmpty) {
  CRaIniFile doc;
  std::u16string out = u"old";
  EXPECT_TRUE(doc.ToText(out, nullptr));
  EXPECT_EQ(out, u"");
  std::string ansi = "old";
  EXPECT_TRUE(doc.ToAnsiText(ansi, nullptr));
  EXPECT_EQ(ansi, "");
}

TEST(AppendKeys, AppendsTheKeyLinesOfOneSection) {
  CRaIniFile doc;
  Fill(doc);
  const CRaIniFile other;
  std::u16string out = u"pre\n";
  // AppendKeys adds to the text already there and writes no header line, unlike ToText.
  EXPECT_TRUE(other.AppendKeys(out, doc.FindSection(u"A")));  // reads only the section given
  EXPECT_EQ(out, u"pre\nx=1\r\ny=2\r\n");
  // A section without keys is a success that adds nothing, while a null section is a failure. Both
  // leave the text as it was.
  EXPECT_TRUE(doc.AppendKeys(out, doc.FindSection(u"B")));
  EXPECT_EQ(out, u"pre\nx=1\r\ny=2\r\n");
  EXPECT_FALSE(doc.AppendKeys(out, nullptr));
  EXPECT_EQ(out, u"pre\nx=1\r\ny=2\r\n");
}

TEST(ToAnsiText, UsesTheLocaleCodeset) {
  SKIP_UNLESS_PLATFORM_HAS(locale_codeset);
  CRaIniFile doc;
  doc.SetString(u"S", u"k", u"caf\u00E9 \u20AC");
  {
    // The inner block ends this locale scope before the Latin-1 one below is made.
    test::LocaleScope locale;
    ASSERT_TRUE(locale.Use("C"));
    std::string out = "old";
    EXPECT_TRUE(doc.ToAnsiText(out, nullptr));
    // Under the C locale the text comes out as UTF-8: two bytes for U+00E9 and three for U+20AC.
    EXPECT_EQ(out, "[S]\r\nk=caf\xC3\xA9 \xE2\x82\xAC\r\n");
    EXPECT_TRUE(doc.ToAnsiText(out, u"S"));
    EXPECT_EQ(out, "");
  }
  test::LocaleScope locale;
  if (!UseLatin1(locale)) GTEST_SKIP() << "no ISO-8859-1 locale on this machine";
  std::string out;
  // A unit outside the codeset becomes its default character; that is no failure.
  EXPECT_TRUE(doc.ToAnsiText(out, nullptr));
  // ISO-8859-1 has U+00E9 as the single byte E9 but has no euro sign, which therefore turns into a
  // question mark.
  EXPECT_EQ(out, "[S]\r\nk=caf\xE9 ?\r\n");
}

class SaveTest : public testing::Test {
 protected:
  // Returns a temporary string, so a c_str() taken from it is valid only within the call it is
  // passed to.
  std::u16string Path(std::string_view name) const { return dir.Wide(name); }
  std::string Bytes(std::string_view name) const { return test::ReadBytes(dir / name); }

  test::ScratchDir dir;
};

TEST_F(SaveTest, WritesTheRenderingInEitherEncoding) {
  CRaIniFile doc;
  Fill(doc);
  // The second argument picks the encoding: true gives UTF-16LE after an FF FE mark, false gives
  // the ANSI text without a mark.
  ASSERT_TRUE(doc.SaveAs(Path("u.ini").c_str(), true, nullptr));
  EXPECT_EQ(Bytes("u.ini"), "\xFF\xFE" + test::Utf16LeBytes(Text(doc)));
  ASSERT_TRUE(doc.SaveAs(Path("a.ini").c_str(), false, u"A"));
  EXPECT_EQ(Bytes("a.ini"), "[B]\r\n[T\tU]\r\nz=3\r\n");
  ASSERT_TRUE(doc.SaveTextFile(Path("x.ini"), true, u"A T\tU"));
  EXPECT_EQ(Bytes("x.ini"), "\xFF\xFE" + test::Utf16LeBytes(kLinesB));
}

TEST_F(SaveTest, EmptyDocumentGivesAMarkOrNothing) {
  CRaIniFile doc;
  ASSERT_TRUE(doc.SaveAs(Path("u.ini").c_str(), true, nullptr));
  EXPECT_EQ(Bytes("u.ini"), "\xFF\xFE");
  ASSERT_TRUE(doc.SaveAs(Path("a.ini").c_str(), false, nullptr));
  // Existence is checked by itself, because an empty document must still produce a file, of zero
  // bytes.
  EXPECT_TRUE(fs::exists(dir / "a.ini"));
  EXPECT_EQ(Bytes("a.ini"), "");
}

TEST_F(SaveTest, ReplacesALongerFileWhole) {
  // The new content is 10 bytes long. If the file were overwritten without being cut, the rest of
  // the 5000 would follow it.
  test::WriteBytes(dir / "doc.ini", std::string(5000, 'x'));
  CRaIniFile doc;
  doc.SetString(u"s", u"k", u"v");
  ASSERT_TRUE(doc.SaveAs(Path("doc.ini").c_str(), false, nullptr));
  EXPECT_EQ(Bytes("doc.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"doc.ini"});
}

TEST_F(SaveTest, NoPathOrNoDirectoryWritesNothing) {
  CRaIniFile doc;
  Fill(doc);
  EXPECT_FALSE(doc.SaveAs(nullptr, true, nullptr));
  EXPECT_FALSE(doc.SaveAs(u"", false, nullptr));
  EXPECT_FALSE(doc.SaveTextFile(u"", true, nullptr));
  EXPECT_FALSE(doc.Save());  // never opened
  // A missing directory is not created for the save, as the empty listing below confirms.
  EXPECT_FALSE(doc.SaveAs(Path("missing/doc.ini").c_str(), true, nullptr));
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST_F(SaveTest, FullDeviceFailsAndNullDeviceIsWrittenInPlace) {
  CRaIniFile doc;
  Fill(doc);
  // The pointer is null on platforms without such a device, and the two checks are then left out.
  if (const char16_t* full = test::kPlatform.full_device) {
    EXPECT_FALSE(doc.SaveAs(full, true, nullptr));
    EXPECT_FALSE(doc.SaveAs(full, false, nullptr));
  }
  EXPECT_TRUE(doc.SaveAs(test::kPlatform.null_device, true, nullptr));
  EXPECT_FALSE(fs::is_regular_file(test::kPlatform.null_device));  // not renamed over
}

TEST_F(SaveTest, FailedWriteKeepsTheEarlierFile) {
  const std::string earlier = "[old]\r\nkept=yes\r\n";
  CRaIniFile doc;
  Fill(doc);
  std::string ansi;
  ASSERT_TRUE(doc.ToAnsiText(ansi, nullptr));
  // Two bytes of mark plus two for each unit. Fill's rendering has 15 + 5 + 12 = 32 units, so 66
  // bytes, and the largest failing budget is 65.
  const auto unicodeSize = static_cast<std::int64_t>(2 + 2 * Text(doc).size());
  const auto ansiSize = static_cast<std::int64_t>(ansi.size());
  struct Case {
    bool unicode;
    std::int64_t budget;
  };
  // The budgets stop the write before the mark, inside it, right after it, in the middle of the
  // first unit and one byte before the end.
  const Case cases[] = {{true, 0},
                        {true, 1},
                        {true, 2},
                        {true, 3},
                        {true, unicodeSize - 1},
                        {false, 0},
                        {false, 1},
                        {false, ansiSize - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "unicode " << c.unicode << ", budget " << c.budget);
    // Written anew for each case, so that one case's damage cannot carry over into the next.
    test::WriteBytes(dir / "doc.ini", earlier);
    {
      WriteBudget budget(c.budget);
      EXPECT_FALSE(doc.SaveAs(Path("doc.ini").c_str(), c.unicode, nullptr));
    }
    EXPECT_EQ(Bytes("doc.ini"), earlier);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"doc.ini"});
  }
  // Where nothing stood, a failed save leaves nothing behind.
  fs::remove(dir / "doc.ini");
  {
    WriteBudget budget(1);
    EXPECT_FALSE(doc.SaveAs(Path("doc.ini").c_str(), true, nullptr));
  }
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST_F(SaveTest, ReplacementKeepsModeAndFollowsLinks) {
  SKIP_UNLESS_PLATFORM_HAS(symbolic_links);
  SKIP_UNLESS_PLATFORM_HAS(permission_bits);
  test::WriteBytes(dir / "target.ini", "old");
  fs::permissions(dir / "target.ini",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The link's target is relative and is resolved from the directory of the link, not from the
  // working directory.
  fs::create_symlink("target.ini", dir / "link.ini");
  CRaIniFile doc;
  doc.SetString(u"s", u"k", u"v");
  ASSERT_TRUE(doc.SaveAs(Path("link.ini").c_str(), false, nullptr));
  // The link must survive as a link, with the new content and the old mode on the file it points
  // to.
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(Bytes("target.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(fs::status(dir / "target.ini").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Canonical form of the source below: "[name]" CR LF and "key=value" CR LF lines.
constexpr std::u16string_view kMessySource =
    u"dropped=before header\n[S]\n  k =  v  "
    u"\n\n;c=1\r\n[T]\nx=1\nx=2\n[S]\ny=\u00E9\u4E2D\U0001F600"
    u"\nno equals\n[E]";
// The key before the first header, the blank lines and the line without an equals sign are
// dropped. ";c=1" stays as a key named ";c". The second [S] joins the first, the later x=2 wins
// over x=1, and [E] is kept without keys.
constexpr std::u16string_view kCanonical =
    u"[S]\r\nk=v\r\n;c=1\r\ny=\u00E9\u4E2D\U0001F600\r\n[T]\r\nx=2\r\n[E]\r\n";

TEST_F(SaveTest, Utf16SourceSavesBackCanonicalAndReloadsTheSame) {
  test::WriteBytes(dir / "doc.ini", "\xFF\xFE" + test::Utf16LeBytes(kMessySource));
  CRaIniFile doc;
  ASSERT_TRUE(doc.Open(Path("doc.ini").c_str()));
  ASSERT_TRUE(doc.Save());
  EXPECT_EQ(Bytes("doc.ini"), "\xFF\xFE" + test::Utf16LeBytes(kCanonical));
  CRaIniFile again;
  ASSERT_TRUE(again.Open(Path("doc.ini").c_str()));
  EXPECT_TRUE(again.IsUnicode());
  EXPECT_EQ(test::Dump(again), test::Dump(doc));

  // Changes since the load go out in their document order.
  doc.DeleteSection(u"T");
  // A null value removes an existing key. The new section N below goes after E, the last one left.
  doc.SetString(u"S", u"k", nullptr);
  doc.SetInt(u"N", u"n", -5);
  ASSERT_TRUE(doc.Save());
  EXPECT_EQ(Bytes("doc.ini"),
            "\xFF\xFE" + test::Utf16LeBytes(
                             u"[S]\r\n;c=1\r\ny=\u00E9\u4E2D\U0001F600\r\n[E]\r\n[N]\r\nn=-5\r\n"));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"doc.ini"});
}

TEST_F(SaveTest, ByteSourcesSaveBackInTheAnsiCodePage) {
  SKIP_UNLESS_PLATFORM_HAS(locale_codeset);
  test::LocaleScope locale;
  ASSERT_TRUE(locale.Use("C"));  // whose codeset counts as UTF-8
  const std::string canonical = test::U8(kCanonical);
  // Both sources are expected to save as the same bytes, so the EF BB BF mark of the second is not
  // written back.
  const std::string sources[] = {test::U8(kMessySource), "\xEF\xBB\xBF" + test::U8(kMessySource)};
  for (const std::string& source : sources) {
    SCOPED_TRACE(source.substr(0, 3) == "\xEF\xBB\xBF" ? "UTF-8 mark" : "no mark");
    test::WriteBytes(dir / "doc.ini", source);
    CRaIniFile doc;
    ASSERT_TRUE(doc.Open(Path("doc.ini").c_str()));
    EXPECT_FALSE(doc.IsUnicode());
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(Bytes("doc.ini"), canonical);
    CRaIniFile again;
    ASSERT_TRUE(again.Open(Path("doc.ini").c_str()));
    EXPECT_EQ(test::Dump(again), test::Dump(doc));
  }
}

TEST_F(SaveTest, Latin1SourceSavesBackInLatin1) {
  test::LocaleScope locale;
  if (!UseLatin1(locale)) GTEST_SKIP() << "no ISO-8859-1 locale on this machine";
  // Each non-ASCII character is one byte here. Read as UTF-8, these bytes would be malformed.
  test::WriteBytes(dir / "doc.ini", "[S]\n k = caf\xE9 \n[\xC4pfel]\n\xFC=\xFF\n");
  CRaIniFile doc;
  ASSERT_TRUE(doc.Open(Path("doc.ini").c_str()));
  EXPECT_EQ(test::Dump(doc), R"("S"{"k":"caf\u00E9"} "\u00C4pfel"{"\u00FC":"\u00FF"})");
  ASSERT_TRUE(doc.Save());
  EXPECT_EQ(Bytes("doc.ini"), "[S]\r\nk=caf\xE9\r\n[\xC4pfel]\r\n\xFC=\xFF\r\n");
  CRaIniFile again;
  ASSERT_TRUE(again.Open(Path("doc.ini").c_str()));
  EXPECT_EQ(test::Dump(again), test::Dump(doc));
}

}  // namespace
