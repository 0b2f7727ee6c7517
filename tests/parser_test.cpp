/*
 * Feeds short texts to CRaIniFile::Parse and compares the resulting document, rendered by
 * test::Dump, with an expected string. A table covers the format line by line. Separate tests
 * cover repeated calls, long runs of units and the memory given to key maps. The last ones call
 * the helpers directly: CharClassOf, TrimSpaces, AddSection and AddKey, whose results depend on an
 * explicit unit count and not on a terminator.
 */
#include <gtest/gtest.h>

#include <string>

#include <inic/ini/ini_file.h>
#include <inic/ini/parser.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/test_support.h>

namespace {

// The text carries its own length, so a case can hold a NUL in the middle; the case that does so
// passes its 11 units explicitly.
struct ParseCase {
  const char* what;
  std::u16string text;
  const char* expected;  // test::Dump of the document afterwards
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its description
// instead of dumping the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.what;
}

// Expected sections and keys stand in order of first appearance. In "[[x]]" the second bracket
// ends an empty name and starts x, and the last one is skipped as a leading close bracket. An
// indented "[b]" is no header, since the space has already begun a key, and without an equals sign
// that key is dropped.
const ParseCase kParseCases[] = {
    {"CR LF ends lines, CR not in value", u"[a]\r\nk=v\r\n", R"("a"{"k":"v"})"},
    {"key before first header dropped", u"k=v\n[a]", R"("a"{})"},
    {"spaces around key and value trimmed", u"[a]\nk = v ", R"("a"{"k":"v"})"},
    {"section name untrimmed", u"[ a ]", R"(" a "{})"},
    {"rest of header line is a new line", u"[a]x=y", R"("a"{"x":"y"})"},
    {"indented header is a key line", u"[s]\n  [b]\nk=v", R"("s"{"k":"v"})"},
    {"indented header with = is a key", u"[s]\n [b]=1", R"("s"{"[b]":"1"})"},
    {"open bracket in header starts new name", u"[a[b]\nk=v", R"("a"{} "b"{"k":"v"})"},
    {"double brackets", u"[[x]]", R"(""{} "x"{})"},
    {"empty section name", u"[]\nk=v", R"(""{"k":"v"})"},
    {"= inside header", u"[a=b]", R"("a=b"{})"},
    {"unclosed header ignored", u"[s]\n[t\nk=v", R"("s"{"k":"v"})"},
    {"unclosed header at end of text", u"[a]\n[t", R"("a"{})"},
    {"= inside value", u"[s]\nk=v=w", R"("s"{"k":"v=w"})"},
    {"brackets inside value", u"[s]\nk=[v]", R"("s"{"k":"[v]"})"},
    {"close bracket inside key", u"[s]\na]b=c", R"("s"{"a]b":"c"})"},
    {"no comment syntax", u"[s]\n;c=1\n;comment\n#x=2", R"("s"{";c":"1","#x":"2"})"},
    {"empty value", u"[s]\nk=", R"("s"{"k":""})"},
    {"value of spaces trims to one", u"[s]\nk=   ", R"("s"{"k":" "})"},
    {"key of spaces trims to one", u"[s]\n   =v", R"("s"{" ":"v"})"},
    {"leading = skipped", u"[s]\n=k=v", R"("s"{"k":"v"})"},
    {"leading = then no =", u"[s]\n=v", R"("s"{})"},
    {"leading ] skipped", u"[s]\n]k=v", R"("s"{"k":"v"})"},
    {"key line without =", u"[s]\nkey only\nk=v", R"("s"{"k":"v"})"},
    {"tabs stay", u"[s]\nk\t=\tv", R"("s"{"k\u0009":"\u0009v"})"},
    {"repeated key takes last value", u"[s]\nk=1\nk=2", R"("s"{"k":"2"})"},
    {"repeated header continues section", u"[a]\nx=1\n[b]\n[a]\ny=2",
     R"("a"{"x":"1","y":"2"} "b"{})"},
    {"repeated key keeps its place", u"[s]\na=1\nb=2\na=3", R"("s"{"a":"3","b":"2"})"},
    {"NUL ends a line", std::u16string(u"[s]\nk=v\0w=z", 11), R"("s"{"k":"v","w":"z"})"},
    {"last line without line end", u"[s]\nk=v", R"("s"{"k":"v"})"},
    {"value runs to end after =", u"[s]\nk=", R"("s"{"k":""})"},
    {"names match exactly", u"[a]\n[A]\n[a ]", R"("a"{} "A"{} "a "{})"},
    {"empty lines skipped", u"\n\r\n\r\r[s]\n\n\nk=v\n\n", R"("s"{"k":"v"})"},
    {"non-ASCII units are Other", u"[\u00e9\u4e2d]\n\u00fc=\U0001F600",
     R"("\u00E9\u4E2D"{"\u00FC":"\uD83D\uDE00"})"},
    {"empty text", u"", ""},
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, BuildsSectionsAndKeys) {
  const ParseCase& c = GetParam();
  CRaIniFile document;
  document.Parse(c.text.data(), static_cast<std::uint32_t>(c.text.size()));
  EXPECT_EQ(test::Dump(document), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Format, ParseTest, testing::ValuesIn(kParseCases));

TEST(Parse, ReadsOnlyCountUnits) {
  // Past the count lie a w, which would make the value vw, and a header, which would add section
  // b; reading too far shows up in the dump either way.
  const std::u16string text = u"[a]\nk=vw\n[b]";
  CRaIniFile document;
  document.Parse(text.data(), 7);  // up to and including the v
  EXPECT_EQ(test::Dump(document), R"("a"{"k":"v"})");
}

TEST(Parse, EachCallStartsWithoutASection) {
  CRaIniFile document;
  const std::u16string first = u"[a]\nx=1";
  const std::u16string second = u"y=2\n[b]\nz=3";
  document.Parse(first.data(), static_cast<std::uint32_t>(first.size()));
  // The document keeps section a from the first call, but the parser does not resume in it: y=2
  // comes before any header of this text and is dropped.
  document.Parse(second.data(), static_cast<std::uint32_t>(second.size()));
  EXPECT_EQ(test::Dump(document), R"("a"{"x":"1"} "b"{"z":"3"})");
}

// Keys, values and section names are passed over in runs of several units; every stop must be
// found wherever it falls in a run, and a name, key or value of any length must come out whole.
TEST(Parse, FindsEachStopWhereverItFallsInALongRun) {
  for (std::size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::u16string name(n, u'n');
    // One unit longer than the name, so that the key is never empty; with an empty key the equals
    // sign would count as leading and be skipped.
    const std::u16string key(n + 1, u'k');
    const std::u16string value(n, u'v');
    for (const char16_t end : {u'\n', u'\r', u'\0'}) {
      // With n = 1 and a line feed the lines are "[n[nx]kk=v=]", "kk" and "=v". The first makes an
      // empty section n and a section nx where kk holds "v=]"; the second has no equals sign and
      // the third no key, so neither adds anything.
      const std::u16string text = u"[" + name + u"[" + name + u"x]" + key + u"=" + value + u"=]" +
                                  std::u16string(1, end) + key + u"\n=" + value;
      CRaIniFile document;
      document.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
      const std::string n8(name.begin(), name.end());
      const std::string k8(key.begin(), key.end());
      const std::string v8(value.begin(), value.end());
      EXPECT_EQ(test::Dump(document),
                "\"" + n8 + "\"{} \"" + n8 + "x\"{\"" + k8 + "\":\"" + v8 + "=]\"}");
    }
  }
}

TEST(Parse, GrowsBucketsOnlyAsKeysCome) {
  // Duplicate key lines add nothing: a section's buckets follow the keys it holds.
  std::u16string text = u"[s]\n";
  for (int i = 0; i < 200; ++i) text += u"k=v\n";
  // Going back to s adds c to k, a and b, which makes four keys. Buckets sized by its more than
  // 200 lines would number 256 instead of 4.
  text += u"a=1\nb=2\n[t]\n[s]\nc=3\n[u]";
  CRaIniFile document;
  document.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  const KeyMap& s = document.FindSection(u"s")->keys;
  EXPECT_EQ(s.Count(), 4u);
  EXPECT_EQ(s.BucketCount(), BucketCountFor(4));
  EXPECT_EQ(document.FindSection(u"t")->keys.BucketCount(), 4u);
}

TEST(Parse, GivesANewSectionItsKeyArrayOnceAndBoundsIt) {
  // Keys of a section, a bracket inside a value and after one on a line, a blank line, CR LF.
  std::u16string text = u"[a]\r\n";
  for (int i = 0; i < 300; ++i) text += u"k" + test::U16(std::to_string(i)) + u" = v[" + u"]\r\n";
  text += u"\r\nlast=x\r\n[b]\nq=1\n";
  // One key repeated on more lines than a section is given ahead of its keys.
  text += u"[c]\n";
  for (int i = 0; i < 10000; ++i) text += u"same=1\n";
  CRaIniFile document;
  document.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  const KeyMap& a = document.FindSection(u"a")->keys;
  EXPECT_EQ(a.Count(), 301u);
  // Growing by half from empty would go from 211 to 316 entries, so exactly 301 shows that the
  // room was made in one step for the 300 numbered keys and the last one.
  EXPECT_EQ(a.Capacity(), 301u);
  EXPECT_EQ(document.FindSection(u"b")->keys.Capacity(), 1u);
  const KeyMap& c = document.FindSection(u"c")->keys;
  EXPECT_EQ(c.Count(), 1u);
  // Room for one entry per line would be 10000 here. Only the upper limit is checked, so the
  // parser may keep less.
  EXPECT_LE(c.Capacity(), 8192u);
}

TEST(CharClassOf, ClassifiesEveryUnit) {
  // The counter is wider than a unit: a char16_t would wrap from 0xFFFF to 0 and the loop would
  // not end.
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    const auto unit = static_cast<char16_t>(u);
    inic::CharClass expected = inic::CharClass::Other;
    if (u == 0x5B) expected = inic::CharClass::OpenBracket;
    if (u == 0x5D) expected = inic::CharClass::CloseBracket;
    if (u == 0x3D) expected = inic::CharClass::EqualsSign;
    if (u == 0x00 || u == 0x0A || u == 0x0D) expected = inic::CharClass::LineEnd;
    // An assertion that stops at the first wrong unit, as a broken table could otherwise report
    // thousands of failures.
    ASSERT_EQ(inic::CharClassOf(unit), expected) << "unit " << u;
  }
  // Pins the number itself, so reordering the enumerators fails here even though the comparisons
  // by name still hold.
  EXPECT_EQ(static_cast<int>(inic::CharClass::LineEnd), 4);
}

TEST(TrimSpaces, TrimsOnlySpacesAndKeepsOneOfAllSpaces) {
  const struct {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"  a b  ", u"a b"}, {u"   ", u" "},   {u" ", u" "},
      {u"a", u"a"},         {u" a", u"a"},    {u"a ", u"a"},
      {u"\ta\t", u"\ta\t"}, {u" \t ", u"\t"}, {u"\u3000x", u"\u3000x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inic::TrimSpaces(c.in.data(), static_cast<std::uint32_t>(c.in.size())), c.out)
        << test::Quote(c.in);
  }
  // A null text gives an empty string whatever the count. A zero count does too, even where the
  // text begins with spaces, because the one space is kept only from units that were counted.
  EXPECT_EQ(inic::TrimSpaces(nullptr, 5), u"");
  EXPECT_EQ(inic::TrimSpaces(u"  a", 0), u"");
}

TEST(AddSection, FindsExistingSectionInPlace) {
  CRaIniFile document;
  IniSection* a = document.AddSection(u"a", 1);
  document.AddSection(u"b", 1);
  // The pointer is used after b was added, so the test relies on the first section staying at its
  // address.
  a->keys.FindOrInsert(std::u16string_view(u"k")) = u"v";
  // Only the first unit of "abc" is counted, so this asks for a again and must not create a third
  // section.
  IniSection* again = document.AddSection(u"abc", 1);
  EXPECT_EQ(again, a);
  EXPECT_EQ(document.Sections().Count(), 2u);
  EXPECT_EQ(test::Dump(document), R"("a"{"k":"v"} "b"{})");
  EXPECT_EQ(document.AddSection(u"", 0)->name, u"");
  EXPECT_EQ(document.Sections().Count(), 3u);
}

TEST(AddSection, NameMayHoldNulUnits) {
  CRaIniFile document;
  // The count ends the name, not the NUL, so all three units are stored and a lookup of "a" alone
  // finds nothing.
  IniSection* s = document.AddSection(u"a\0b", 3);
  EXPECT_EQ(s->name, std::u16string(u"a\0b", 3));
  EXPECT_EQ(document.FindSection(u"a"), nullptr);
}

TEST(AddKey, TrimsStoresAndReplaces) {
  CRaIniFile document;
  IniSection* s = document.AddSection(u"s", 1);
  // Outer spaces go and inner ones stay, giving k the value "v 1". The later call for k replaces
  // that with 2 in place, ahead of j.
  document.AddKey(u" k ", 3, u" v 1 ", 5, s);
  document.AddKey(u"j", 1, u"", 0, s);
  document.AddKey(u"k", 1, u"2", 1, s);
  document.AddKey(u"", 0, u"e", 1, s);  // only a direct caller makes an empty key
  // Without a section the call adds nothing, so x is absent from the dump.
  document.AddKey(u"x", 1, u"y", 1, nullptr);
  EXPECT_EQ(test::Dump(document), R"("s"{"k":"2","j":"","":"e"})");
}

}  // namespace
