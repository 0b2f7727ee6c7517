#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <inic/ini/ini_file.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/test_support.h>

namespace {

// Section A with a=1 and e= (empty), then B without keys, then C with z=9.
void Fill(CRaIniFile& doc) {
  ASSERT_TRUE(doc.SetString(u"A", u"a", u"1"));
  ASSERT_TRUE(doc.SetString(u"A", u"e", u""));
  ASSERT_TRUE(doc.SetString(u"B", u"gone", nullptr));  // creates B with an empty value
  ASSERT_TRUE(doc.SetString(u"B", u"gone", nullptr));  // removes it again
  ASSERT_TRUE(doc.SetString(u"C", u"z", u"9"));
  ASSERT_EQ(test::Dump(doc), R"("A"{"a":"1","e":""} "B"{} "C"{"z":"9"})");
}

class QueriesTest : public testing::Test {
 protected:
  void SetUp() override { Fill(doc); }

  CRaIniFile doc;
};

TEST(QueriesEmptyDocument, ReportsNothing) {
  const CRaIniFile doc;
  EXPECT_EQ(doc.GetPath(), u"");
  EXPECT_EQ(doc.GetSectionCount(), 0);
  EXPECT_EQ(doc.GetSectionName(0), nullptr);
  EXPECT_FALSE(doc.HasSection(u"A"));
  EXPECT_FALSE(doc.HasSection(u""));
  EXPECT_EQ(doc.GetString(u"A", u"k", u"def"), u"def");
  EXPECT_EQ(doc.GetInt(u"A", u"k", 5), 5);
  EXPECT_EQ(doc.FindKey(u"A", u"k"), nullptr);
}

TEST(QueriesPath, IsThePathLastGivenToOpen) {
  CRaIniFile doc;
  EXPECT_FALSE(doc.Open(u"/nonexistent-dir-of-inic/file.ini"));
  EXPECT_EQ(doc.GetPath(), u"/nonexistent-dir-of-inic/file.ini");
  doc.SetString(u"s", u"k", u"v");
  EXPECT_EQ(doc.GetPath(), u"/nonexistent-dir-of-inic/file.ini");
}

TEST_F(QueriesTest, GetStringFallsBackOnlyForAbsentSectionOrKey) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* def;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"A", u"a", u"def", u"1"},   {u"A", u"e", u"abc", u""},  // an empty value is a value
      {u"A", u"x", u"abc", u"abc"}, {u"A", u"x", nullptr, u""},
      {u"X", u"a", u"abc", u"abc"}, {u"a", u"a", u"abc", u"abc"},  // names match exactly
      {u"A", u"A", u"abc", u"abc"}, {u"B", u"a", u"abc", u"abc"},
      {nullptr, u"a", u"abc", u""},  // without a section or key the default is not used
      {u"", u"a", u"abc", u""},     {u"A", nullptr, u"abc", u""},
      {u"A", u"", u"abc", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Quote(c.section ? c.section : u"(null)") + " " +
                 test::Quote(c.key ? c.key : u"(null)"));
    EXPECT_EQ(doc.GetString(c.section, c.key, c.def), c.expected);
    EXPECT_EQ(doc.GetString(c.section, c.key, c.def, true), c.expected);
  }
}

TEST_F(QueriesTest, UnescapeTurnsBackslashRAndBackslashNIntoLineBreaks) {
  struct Case {
    std::u16string stored;
    std::u16string unescaped;
  };
  const Case cases[] = {
      {u"a\\rb", u"a\rb"},
      {u"a\\nb", u"a\nb"},
      {u"\\\\n", u"\\\n"},  // backslashes are not reduced; the last two units escape
      {u"\\\\r", u"\\\r"},
      {u"\\r\\n\\r\\n", u"\r\n\r\n"},
      {u"\\n\\r", u"\n\r"},
      {u"\\rn", u"\rn"},  // the inserted CR does not start a new escape
      {u"\\\\rn", u"\\\rn"},
      {u"ab\\", u"ab\\"},
      {u"\\t\\x\\R\\N", u"\\t\\x\\R\\N"},
      {u"\\", u"\\"},
      {u"rn", u"rn"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Quote(c.stored));
    ASSERT_TRUE(doc.SetString(u"A", u"esc", c.stored.c_str()));
    EXPECT_EQ(doc.GetString(u"A", u"esc", nullptr, true), c.unescaped);
    EXPECT_EQ(doc.GetString(u"A", u"esc", nullptr, false), c.stored);
  }
  EXPECT_EQ(doc.GetString(u"A", u"absent", u"x\\ny", true), u"x\\ny");
}

TEST_F(QueriesTest, GetIntConvertsAsWtoi) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::u16string stored;
    std::int32_t expected;
  };
  const Case cases[] = {
      {u" 42abc", 42},
      {u"-7", -7},
      {u"+5", 5},
      {u"abc", 0},  // no digits: 0, not the default
      {u" ", 0},
      {u"-", 0},
      {u"--5", 0},
      {u"+-5", 0},
      {u"- 5", 0},
      {u"\t\n\v\f\r 12", 12},
      {u" +0012x", 12},
      {u"1 2", 1},
      {u"\u00A05", 0},  // only C-locale white space is skipped
      {u"\u3000"
       u"5",
       0},
      {u"\uFF15", 0},  // digits are ASCII digits only
      {u"2147483647", kMax},
      {u"2147483648", kMax},
      {u"-2147483648", kMin},
      {u"-2147483649", kMin},
      {u"99999999999999999999999", kMax},
      {u"-99999999999999999999999", kMin},
      {u"00000000000000000000042", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Quote(c.stored));
    ASSERT_TRUE(doc.SetString(u"A", u"n", c.stored.c_str()));
    EXPECT_EQ(doc.GetInt(u"A", u"n", 77), c.expected);
  }
}

TEST_F(QueriesTest, GetIntGivesTheDefaultForAnEmptyOrMissingValue) {
  EXPECT_EQ(doc.GetInt(u"A", u"e", 77), 77);
  EXPECT_EQ(doc.GetInt(u"A", u"absent", -3), -3);
  EXPECT_EQ(doc.GetInt(u"X", u"a", 4), 4);
  EXPECT_EQ(doc.GetInt(nullptr, u"a", 4), 4);
  EXPECT_EQ(doc.GetInt(u"A", nullptr, 4), 4);
  EXPECT_EQ(doc.GetInt(u"", u"a", 4), 4);
  EXPECT_EQ(doc.GetInt(u"A", u"a", 4), 1);
}

TEST_F(QueriesTest, SetIntWritesDecimalText) {
  struct Case {
    std::int32_t value;
    std::u16string text;
  };
  const Case cases[] = {
      {0, u"0"},
      {7, u"7"},
      {-42, u"-42"},
      {100, u"100"},
      {-1000000, u"-1000000"},
      {std::numeric_limits<std::int32_t>::max(), u"2147483647"},
      {std::numeric_limits<std::int32_t>::min(), u"-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(doc.SetInt(u"A", u"n", c.value));
    EXPECT_EQ(doc.GetString(u"A", u"n"), c.text);
    EXPECT_EQ(doc.GetInt(u"A", u"n", 77), c.value);
  }
  // SetInt never removes; it creates what is missing.
  ASSERT_TRUE(doc.SetInt(u"D", u"m", -1));
  EXPECT_EQ(test::Dump(doc),
            R"("A"{"a":"1","e":"","n":"-2147483648"} "B"{} "C"{"z":"9"} "D"{"m":"-1"})");
}

TEST(QueriesSetString, EveryCase) {
  struct Case {
    const char* what;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    const char* after;
  };
  const Case cases[] = {
      {"absent key, null value: nothing", u"A", u"x", nullptr,
       R"("A"{"a":"1","e":""} "B"{} "C"{"z":"9"})"},
      {"absent key: appended", u"A", u"x", u"v",
       R"("A"{"a":"1","e":"","x":"v"} "B"{} "C"{"z":"9"})"},
      {"present key: replaced in place", u"A", u"a", u"2",
       R"("A"{"a":"2","e":""} "B"{} "C"{"z":"9"})"},
      {"present key, empty value: kept", u"A", u"a", u"",
       R"("A"{"a":"","e":""} "B"{} "C"{"z":"9"})"},
      {"present key, null value: removed", u"A", u"a", nullptr,
       R"("A"{"e":""} "B"{} "C"{"z":"9"})"},
      {"last key removed, section stays", u"C", u"z", nullptr,
       R"("A"{"a":"1","e":""} "B"{} "C"{})"},
      {"absent section: created last", u"D", u"k", u"v",
       R"("A"{"a":"1","e":""} "B"{} "C"{"z":"9"} "D"{"k":"v"})"},
      {"absent section, null value: created with empty value", u"D", u"k", nullptr,
       R"("A"{"a":"1","e":""} "B"{} "C"{"z":"9"} "D"{"k":""})"},
      {"names match exactly", u"a", u"a", u"x",
       R"("A"{"a":"1","e":""} "B"{} "C"{"z":"9"} "a"{"a":"x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRaIniFile fresh;
    Fill(fresh);
    EXPECT_TRUE(fresh.SetString(c.section, c.key, c.value));
    EXPECT_EQ(test::Dump(fresh), c.after);
  }
}

// Arguments that point into the document itself act as copies would, though adding a key or a
// section moves the entries they point into (a loaded document's arrays hold exactly their
// count). Short texts live inside their entries, long ones apart from them.
TEST(QueriesSetString, ArgumentsFromTheSameDocumentActAsCopies) {
  const std::u16string longText(40, u'x');
  for (const std::u16string& text : {std::u16string(u"t"), longText}) {
    CRaIniFile doc;
    const std::u16string source = u"[s]\na=" + text + u"\nb=2\n[u]\nk=v\n";
    ASSERT_TRUE(doc.LoadFromMemory(source.data(), static_cast<std::uint32_t>(source.size() * 2)));
    const auto value = [&](const char16_t* section, const char16_t* key) {
      return doc.FindKey(section, key)->value.c_str();
    };
    ASSERT_TRUE(doc.SetString(u"s", u"c", value(u"s", u"a")));  // a new key, a value of its map
    ASSERT_TRUE(doc.SetString(u"s", u"b", value(u"s", u"b")));  // a value set to itself
    // A new section named by a value, its key and value taken from other sections.
    ASSERT_TRUE(doc.SetString(value(u"s", u"a"), value(u"u", u"k"), value(u"s", u"b")));
    // Section and key names that are the document's own.
    ASSERT_TRUE(
        doc.SetInt(doc.GetSectionName(1)->c_str(), doc.FindKey(u"s", u"a")->key.c_str(), 7));
    ASSERT_TRUE(doc.SetString(doc.GetSectionName(0)->c_str(), value(u"u", u"k"), u"w"));
    const std::string t = test::U8(text);
    EXPECT_EQ(test::Dump(doc), R"("s"{"a":")" + t + R"(","b":"2","c":")" + t + R"(","v":"w"} )" +
                                   R"("u"{"k":"v","a":"7"} ")" + t + R"("{"v":"2"})");
  }
}

TEST_F(QueriesTest, SetWithoutSectionOrKeyChangesNothing) {
  const std::string before = test::Dump(doc);
  const char16_t* const names[][2] = {{nullptr, u"k"}, {u"", u"k"}, {u"A", nullptr},
                                      {u"A", u""},     {u"X", u""}, {u"", u""}};
  for (const auto& n : names) {
    EXPECT_FALSE(doc.SetString(n[0], n[1], u"v"));
    EXPECT_FALSE(doc.SetString(n[0], n[1], nullptr));
    EXPECT_FALSE(doc.SetInt(n[0], n[1], 1));
  }
  EXPECT_EQ(test::Dump(doc), before);
}

TEST_F(QueriesTest, SectionTestsAndNullNames) {
  EXPECT_TRUE(doc.HasSection(u"A"));
  EXPECT_TRUE(doc.HasSection(u"B"));
  EXPECT_FALSE(doc.HasSection(u"a"));
  EXPECT_FALSE(doc.HasSection(u""));
  EXPECT_FALSE(doc.HasSection(nullptr));
  EXPECT_FALSE(doc.DeleteSection(nullptr));
  EXPECT_FALSE(doc.DeleteSection(u"a"));
  EXPECT_FALSE(doc.DeleteSection(u""));
  EXPECT_EQ(doc.GetSectionCount(), 3);

  // The empty name is looked up like any other.
  doc.AddSection(u"", 0);
  EXPECT_TRUE(doc.HasSection(u""));
  EXPECT_TRUE(doc.DeleteSection(u""));
  EXPECT_FALSE(doc.HasSection(u""));
}

TEST_F(QueriesTest, IndexesOutsideTheSectionsGiveNothing) {
  const std::string before = test::Dump(doc);
  EXPECT_FALSE(doc.DeleteSectionAt(-1));
  EXPECT_FALSE(doc.DeleteSectionAt(std::numeric_limits<std::int32_t>::min()));
  EXPECT_FALSE(doc.DeleteSectionAt(doc.GetSectionCount()));
  EXPECT_EQ(test::Dump(doc), before);

  EXPECT_EQ(doc.GetSectionName(3), nullptr);
  EXPECT_EQ(doc.GetSectionName(std::numeric_limits<std::uint32_t>::max()), nullptr);
  // A negative index computed by a caller counts as a very large one.
  const int minusOne = -1;
  EXPECT_EQ(doc.GetSectionName(static_cast<std::uint32_t>(minusOne)), nullptr);
  ASSERT_NE(doc.GetSectionName(2), nullptr);
  EXPECT_EQ(*doc.GetSectionName(2), u"C");
}

TEST_F(QueriesTest, DeletesAndInsertsKeepTheOrderOfTheRest) {
  doc.SetString(u"D", u"d", u"4");
  doc.SetString(u"E", u"e", u"5");

  EXPECT_TRUE(doc.DeleteSection(u"B"));
  EXPECT_EQ(doc.GetSectionCount(), 4);
  EXPECT_EQ(*doc.GetSectionName(1), u"C");

  EXPECT_TRUE(doc.DeleteSectionAt(0));
  EXPECT_EQ(*doc.GetSectionName(0), u"C");
  EXPECT_EQ(*doc.GetSectionName(2), u"E");
  EXPECT_EQ(doc.GetSectionName(3), nullptr);

  // An existing section keeps its place when it gets a key; a new one goes last.
  doc.SetString(u"C", u"y", u"8");
  doc.SetString(u"A", u"a", u"again");
  EXPECT_TRUE(doc.DeleteSectionAt(doc.GetSectionCount() - 2));
  EXPECT_EQ(test::Dump(doc), R"("C"{"z":"9","y":"8"} "D"{"d":"4"} "A"{"a":"again"})");

  // Sections and keys that moved down are still found by name.
  EXPECT_EQ(doc.GetString(u"C", u"y"), u"8");
  EXPECT_EQ(doc.GetString(u"D", u"d"), u"4");
  EXPECT_FALSE(doc.HasSection(u"E"));
  doc.SetString(u"C", u"z", nullptr);
  EXPECT_EQ(doc.GetString(u"C", u"y"), u"8");
  EXPECT_EQ(doc.GetString(u"C", u"z", u"gone"), u"gone");
}

TEST_F(QueriesTest, FindKeyGivesTheEntryTheEndOrNull) {
  const IniSection* a = doc.FindSection(u"A");
  ASSERT_NE(a, nullptr);
  const KeyMap::Entry* found = doc.FindKey(u"A", u"e");
  ASSERT_EQ(found, &a->keys.Entries()[1]);
  EXPECT_EQ(found->key, u"e");
  EXPECT_EQ(found->value, u"");
  EXPECT_EQ(found->hash, HashWide(u"e"));

  const KeyMap::Entry* end = a->keys.Entries().data() + a->keys.Count();
  EXPECT_EQ(doc.FindKey(u"A", u"x"), end);
  EXPECT_EQ(doc.FindKey(u"A", u"E"), end);
  // Every unit of the key counts, the section name ends at its first NUL.
  EXPECT_EQ(doc.FindKey(u"A", std::u16string(u"e\0x", 3)), end);
  EXPECT_EQ(doc.FindKey(std::u16string(u"A\0junk", 6), u"a"), &a->keys.Entries()[0]);

  EXPECT_EQ(doc.FindKey(u"B", u"a"), nullptr);  // a section without keys
  EXPECT_EQ(doc.FindKey(u"B", u""), nullptr);
  EXPECT_EQ(doc.FindKey(u"X", u"a"), nullptr);
  doc.SetString(u"C", u"z", nullptr);
  EXPECT_EQ(doc.FindKey(u"C", u"z"), nullptr);  // emptied by removal
}

}  // namespace
