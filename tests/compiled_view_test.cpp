#include <inic/stg/compiled_view.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <inic/fuzz/properties.h>
#include <inic/ini/ini_file.h>
#include <inic/ini/ordered_hash_map.h>
#include <inic/platform/types.h>
#include <inic/platform/utf8.h>
#include <inic/tests/allocation_counter.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

namespace {

using kel::stg::compiled_view;

using File = test::CompiledBytes;

// Section s holding a = 1: the format's own 40-byte example.
File Example() {
  File file;
  file.U32(1).Section(u"s", 1).Key(u"a", u"1");
  return file;
}

// Three-unit keys that all have the same FNV-1 hash: the first two units pick a state whose
// product with the prime has the wanted high half, the third unit sets the low half.
std::vector<std::u16string> CollidingKeys(std::size_t count) {
  constexpr std::uint32_t kPrime = 16777619u;
  auto state = [](char16_t a, char16_t b) {
    return (((0x811C9DC5u * kPrime) ^ a) * kPrime ^ b) * kPrime;
  };
  const std::uint32_t high = state(u'A', u'A') >> 16;
  std::vector<std::u16string> keys;
  for (char16_t a = u'A'; a < u'A' + 4096 && keys.size() < count; ++a) {
    for (char16_t b = u'A'; b < u'A' + 4096 && keys.size() < count; ++b) {
      const std::uint32_t s = state(a, b);
      if (s >> 16 == high) keys.push_back({a, b, static_cast<char16_t>((s & 0xFFFF) ^ 0x1234)});
    }
  }
  return keys;
}

TEST(CompiledView, AnswersTheFormatsExample) {
  const File example = Example();
  const auto& bytes = example.bytes();
  compiled_view view;
  ASSERT_TRUE(view.open_memory(bytes.data(), bytes.size()));
  EXPECT_TRUE(view.is_open());
  EXPECT_EQ(view.error(), compiled_view::open_error::none);
  EXPECT_EQ(view.section_count(), 1u);
  EXPECT_EQ(view.section_name(0), u"s");
  EXPECT_EQ(view.section_name(1), std::nullopt);
  EXPECT_EQ(view.find_section(u"s"), 0);
  EXPECT_TRUE(view.has_section(u"s"));
  EXPECT_FALSE(view.has_section(static_cast<const char16_t*>(nullptr)));
  EXPECT_EQ(view.key_count(0), 1u);
  EXPECT_EQ(view.find(0, u"a"), u"1");
  EXPECT_EQ(view.find(u"s", u"b"), std::nullopt);
  EXPECT_EQ(view.get_string(u"s", u"a"), u"1");
  EXPECT_EQ(view.get_string(u"s", u"b", u"def"), u"def");
  EXPECT_EQ(view.get_string(u"", u"a", u"def"), u"");  // as the document: empty, not the default
  EXPECT_EQ(view.get_string("s", "a"), u"1");
  EXPECT_EQ(view.get_string("t", "a", u"def"), u"def");
  std::vector<std::u16string> seen;
  for (const auto entry : view.keys(0))
    seen.push_back(std::u16string(entry.key) + u"=" + std::u16string(entry.value));
  EXPECT_EQ(seen, std::vector<std::u16string>{u"a=1"});
  // The answers point into the image, not into copies.
  const auto* first = reinterpret_cast<const std::uint8_t*>(view.find(0, u"a")->data());
  EXPECT_EQ(first, bytes.data() + 38);
}

// Files whose records the document's own operations never make; the view must answer each of
// them as LoadBinary and the document's queries do.
TEST(CompiledView, CornerCasesOfTheFileAnswerAsTheDocumentDoes) {
  test::ScratchDir scratch;
  const std::vector<std::u16string> colliding = CollidingKeys(40);
  ASSERT_GE(colliding.size(), 40u);
  ASSERT_EQ(HashWide(colliding[0]), HashWide(colliding[39]));

  File duplicates;  // two sections and two keys of the same name; the later ones are found
  duplicates.U32(2).Section(u"s", 2).Key(u"k", u"first").Key(u"k", u"second");
  duplicates.Section(u"s", 1).Key(u"k", u"later section");

  File bad_hashes;  // stored hashes that are not their keys': counted, never found by name
  bad_hashes.U32(2).Section(1, u"s", u"s", 3).Key(u"k", u"1").Key(0, u"k", u"2").Key(7, u"x", u"");
  bad_hashes.Section(u"s", 2).Key(u"k", u"good").Key(HashWide(u"k"), u"k", u"also good");

  File odd_texts;  // empty names, keys and values; a NUL inside a key; a key unlike its name
  odd_texts.U32(3).Section(u"", 2).Key(u"", u"empty key").Key(u"v", u"");
  odd_texts.Section(HashWide(u"key"), u"key", u"Shown Name", 1).Key(u"a\0b", u"nul");
  odd_texts.Section(u"no keys", 0);

  File
      crowded;  // one bucket holding many equal full hashes: real collisions, duplicates, forgeries
  crowded.U32(2).Section(u"c", static_cast<std::uint32_t>(colliding.size() + 12));
  for (const auto& key : colliding) crowded.Key(key, u"v" + key);
  for (std::size_t i = 0; i < 6; ++i) crowded.Key(colliding[i * 3], u"again" + colliding[i]);
  for (std::size_t i = 0; i < 6; ++i)
    crowded.Key(HashWide(colliding[0]), u"f" + colliding[i], u"x");
  crowded.Section(u"next", 1).Key(u"k", u"v");

  // A crowd of stored hashes that are not their keys', before the true records of half the keys.
  File crowded_forgeries;
  crowded_forgeries.U32(1).Section(u"s", 30);
  const auto forged_key = [](std::size_t i) { return std::u16string{u'k', char16_t(u'a' + i)}; };
  for (std::size_t i = 0; i < 20; ++i) {
    crowded_forgeries.Key(HashWide(u"other"), forged_key(i), u"forged");
  }
  for (std::size_t i = 0; i < 20; i += 2) crowded_forgeries.Key(forged_key(i), u"true");

  File trailing = Example();  // bytes after the last record are not part of the document
  trailing.U32(0xFFFFFFFF).U32(5);

  const std::pair<const char*, const File*> cases[] = {
      {"duplicates", &duplicates},
      {"bad hashes", &bad_hashes},
      {"odd texts", &odd_texts},
      {"crowded", &crowded},
      {"crowded forgeries", &crowded_forgeries},
      {"trailing", &trailing},
  };
  for (const auto& [name, file] : cases) {
    EXPECT_EQ(fuzz::CheckCompiledView(file->bytes(), scratch.path()), "") << name;
  }

  // What that means, spelled out.
  compiled_view view;
  ASSERT_TRUE(view.open_memory(duplicates.bytes().data(), duplicates.bytes().size()));
  EXPECT_EQ(view.get_string(u"s", u"k"), u"later section");
  EXPECT_EQ(view.find(0, u"k"), u"second");

  ASSERT_TRUE(view.open_memory(bad_hashes.bytes().data(), bad_hashes.bytes().size()));
  EXPECT_EQ(view.section_count(), 2u);
  EXPECT_EQ(view.find_section(u"s"), 1);
  EXPECT_EQ(view.find(0, u"k"), u"1");  // the later k has a wrong hash
  EXPECT_EQ(view.find(0, u"x"), std::nullopt);
  EXPECT_EQ(view.key_at(0, 2)->key, u"x");
  EXPECT_EQ(view.get_string(u"s", u"k"), u"also good");

  ASSERT_TRUE(view.open_memory(crowded.bytes().data(), crowded.bytes().size()));
  for (std::size_t i = 0; i < colliding.size(); ++i) {
    const std::u16string expected =
        i % 3 == 0 && i < 18 ? u"again" + colliding[i / 3] : u"v" + colliding[i];
    EXPECT_EQ(view.find(0, colliding[i]), expected) << i;
  }
  EXPECT_EQ(view.find(0, u"f" + colliding[0]), std::nullopt);

  ASSERT_TRUE(view.open_memory(crowded_forgeries.bytes().data(), crowded_forgeries.bytes().size()));
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(view.find(0, forged_key(i)),
              i % 2 == 0 ? std::optional<std::u16string_view>(u"true") : std::nullopt)
        << i;
  }
  EXPECT_EQ(view.key_at(0, 1)->key, forged_key(1));
}

// A bucket's filter lets a lookup through only where some node of the chain has the name's
// bits; entries whose stored hashes equal the name's (true collisions, forgeries) pass it and
// must still be told apart by name, in a chain short enough not to be crowded.
TEST(CompiledView, NamesWhoseHashesCollideInOneBucketAreToldApart) {
  test::ScratchDir scratch;
  const std::vector<std::u16string> colliding = CollidingKeys(12);
  ASSERT_EQ(colliding.size(), 12u);
  const std::u16string ghost = u"ghost";  // its hash stored by forgeries, the name by none
  File file;
  file.U32(1).Section(u"s", 200 + 8 + 3 + 4);
  for (std::uint32_t i = 0; i < 200; ++i) {
    const std::string digits = std::to_string(i);
    file.Key(u"k" + std::u16string(digits.begin(), digits.end()), u"plain");
  }
  for (std::size_t i = 0; i < 8; ++i) file.Key(colliding[i], u"v" + colliding[i]);
  for (std::size_t i = 0; i < 3; ++i) file.Key(HashWide(colliding[0]), u"f" + colliding[i], u"f");
  for (std::size_t i = 0; i < 4; ++i) file.Key(HashWide(ghost), u"g" + colliding[i], u"f");
  EXPECT_EQ(fuzz::CheckCompiledView(file.bytes(), scratch.path()), "");

  compiled_view view;
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(view.find(0, colliding[i]), u"v" + colliding[i]);
  // The same hash and no record of the name; forgeries, found by no name.
  for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ(view.find(0, colliding[i]), std::nullopt) << i;
  EXPECT_EQ(view.find(0, ghost), std::nullopt);
  EXPECT_EQ(view.find(0, u"f" + colliding[0]), std::nullopt);
  EXPECT_EQ(view.find(0, u"g" + colliding[0]), std::nullopt);
  EXPECT_EQ(view.get_string("s", "k199"), u"plain");
  EXPECT_EQ(view.get_string("s", "k200", u"-"), u"-");

  // Sections of one stored hash: the later "s" answers for its name even where it lacks the key
  // and an earlier one, or one forged to its hash, holds it; a forged one met first that lacks
  // the key does not end the lookup.
  File sections;
  sections.U32(3).Section(u"s", 1).Key(u"x", u"early");
  sections.Section(u"s", 1).Key(u"k", u"late");
  sections.Section(HashWide(u"s"), u"t", u"t", 1).Key(u"y", u"forged");
  EXPECT_EQ(fuzz::CheckCompiledView(sections.bytes(), scratch.path()), "");
  ASSERT_TRUE(view.open_memory(sections.bytes().data(), sections.bytes().size()));
  EXPECT_EQ(view.get_string("s", "k"), u"late");
  EXPECT_EQ(view.get_string("s", "x", u"-"), u"-");
  EXPECT_EQ(view.get_string("s", "y", u"-"), u"-");
  EXPECT_EQ(view.get_string("t", "y", u"-"), u"-");
  EXPECT_EQ(view.find(2, u"y"), u"forged");
}

// The empty-name rule: an empty section or key answers the empty string, not the value stored
// under that name and not the default, in both forms of GetString, as the document answers.
TEST(CompiledView, GetStringAnswersAsTheDocumentForEmptyNames) {
  test::ScratchDir scratch;
  File file;
  file.U32(2).Section(u"", 2).Key(u"", u"v1").Key(u"a", u"v2");
  file.Section(u"s", 2).Key(u"", u"v3").Key(u"a", u"v4");
  test::WriteBytes(scratch / "e.bin", file.str());
  CRaIniFile document;
  ASSERT_TRUE(document.LoadBinary(scratch.Wide("e.bin").c_str()));
  compiled_view view;
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
  const std::pair<const char*, const char*> names[] = {
      {"", ""}, {"", "a"}, {"s", ""}, {"s", "a"}, {"s", "b"}, {"t", "a"},
  };
  for (const auto& [section, key] : names) {
    const std::u16string section16 = test::U16(section);
    const std::u16string key16 = test::U16(key);
    const std::u16string want = document.GetString(section16.c_str(), key16.c_str(), u"def");
    EXPECT_EQ(view.get_string(section16.c_str(), key16.c_str(), u"def"), want)
        << section << "/" << key;
    EXPECT_EQ(view.get_string(std::string_view(section), std::string_view(key), u"def"), want)
        << section << "/" << key;
  }
}

TEST(CompiledView, RefusesWhatLoadBinaryRefusesAndHoldsNothing) {
  test::ScratchDir scratch;
  const File file = Example();
  const auto& example = file.bytes();
  // Every cut of a complete file, the empty file included.
  for (std::size_t size = 0; size < example.size(); ++size) {
    const std::vector<std::uint8_t> cut(example.begin(),
                                        example.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(fuzz::CheckCompiledView(cut, scratch.path()), "") << size << " bytes";
  }

  // Counts far beyond the file are refused before anything is sized from them.
  File huge;
  huge.U32(0xFFFFFFFF).Section(u"s", 0xFFFFFFFF);
  compiled_view view;
  ASSERT_TRUE(view.open_memory(example.data(), example.size()));
  EXPECT_FALSE(view.open_memory(huge.bytes().data(), huge.bytes().size()));
  EXPECT_EQ(view.error(), compiled_view::open_error::damaged);
  EXPECT_FALSE(view.is_open());
  EXPECT_EQ(view.section_count(), 0u);
  EXPECT_EQ(view.get_string(u"s", u"a", u"def"), u"def");

  EXPECT_FALSE(view.open(scratch.Wide("missing.bin").c_str()));
  EXPECT_EQ(view.error(), compiled_view::open_error::cannot_open);
  EXPECT_EQ(view.error_code(), inic::platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(view.open(scratch.path().u16string().c_str(), compiled_view::image_mode::map));
  EXPECT_EQ(view.error(), compiled_view::open_error::cannot_open);
  EXPECT_FALSE(view.open(nullptr));
}

// Open checks every key record, though it keeps nothing of them: damage in a section no lookup
// ever reaches is refused as LoadBinary refuses it.
TEST(CompiledView, DamageInKeysNoLookupReachesIsRefusedAtOpen) {
  test::ScratchDir scratch;
  // The last key's value holds two units; value_units is the length its record gives.
  const auto build = [](std::uint32_t value_units) {
    File file;
    file.U32(3).Section(u"first", 1).Key(u"a", u"1").Section(u"second", 0).Section(u"last", 3);
    file.Key(u"b", u"22").Key(u"c", u"333").U32(HashWide(u"d")).Str(u"d").U32(value_units);
    const std::string bytes = file.str() + std::string("x\0y\0", 4);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  // A length one unit past the bytes, lengths only a file beyond 4 GB could hold, and the whole
  // file cut inside its last record.
  std::vector<std::vector<std::uint8_t>> damaged;
  for (const std::uint32_t units : {3u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    damaged.push_back(build(units));
  }
  damaged.push_back(build(2));
  damaged.back().pop_back();
  for (const auto& data : damaged) {
    EXPECT_EQ(fuzz::CheckCompiledView(data, scratch.path()), "") << data.size();
    compiled_view view;
    EXPECT_FALSE(view.open_memory(data.data(), data.size()));
    EXPECT_EQ(view.error(), compiled_view::open_error::damaged);
  }
  const auto whole = build(2);
  compiled_view view;
  ASSERT_TRUE(view.open_memory(whole.data(), whole.size()));
  EXPECT_EQ(view.find(u"first", u"a"), u"1");
  EXPECT_EQ(view.find(u"last", u"d"), u"xy");
}

TEST(CompiledView, ReadAndMappedImagesAnswerAlike) {
  test::ScratchDir scratch;
  CRaIniFile document;
  for (int s = 0; s < 30; ++s) {
    for (int k = 0; k < 25; ++k) {
      document.SetString(test::U16("Section" + std::to_string(s)).c_str(),
                         test::U16("Key" + std::to_string(k)).c_str(),
                         test::U16("Wert " + std::to_string(s * k) + " \xC3\xA4").c_str());
    }
  }
  const std::u16string path = scratch.Wide("doc.bin");
  ASSERT_TRUE(document.SaveBinary(path.c_str()));

  compiled_view read, mapped;
  ASSERT_TRUE(read.open(path.c_str()));
  ASSERT_TRUE(mapped.open(path.c_str(), compiled_view::image_mode::map));
  EXPECT_FALSE(read.is_mapped());
  EXPECT_TRUE(mapped.is_mapped());
  EXPECT_EQ(read.get_string(u"Section7", u"Key3"), u"Wert 21 \u00E4");
  EXPECT_EQ(mapped.get_string("Section7", "Key3"), u"Wert 21 \u00E4");
  EXPECT_EQ(compiled_view::to_utf8(*mapped.find(u"Section29", u"Key24")), "Wert 696 \xC3\xA4");

  // A read image keeps answering from what it read, whatever becomes of the file. (Windows will
  // not replace a mapped file.)
  mapped.close();
  CRaIniFile other;
  other.SetString(u"Section7", u"Key3", u"changed");
  ASSERT_TRUE(other.SaveBinary(path.c_str()));
  EXPECT_EQ(read.get_string(u"Section7", u"Key3"), u"Wert 21 \u00E4");
  EXPECT_EQ(read.section_count(), 30u);

  // Moving hands the image over; closing lets it go.
  compiled_view moved = std::move(read);
  // NOLINTNEXTLINE(bugprone-use-after-move): the state a move leaves is what is checked.
  EXPECT_FALSE(read.is_open());
  EXPECT_EQ(read.get_string(u"Section7", u"Key3", u"none"), u"none");
  EXPECT_EQ(moved.get_string(u"Section7", u"Key3"), u"Wert 21 \u00E4");
  moved.close();
  EXPECT_FALSE(moved.is_open());
  EXPECT_EQ(moved.section_count(), 0u);
}

TEST(CompiledView, Utf8NamesAndValues) {
  File file;
  const std::u16string long_key(300, u'\u00E9');  // 600 bytes as UTF-8: decoded on the heap
  file.U32(1).Section(u"Men\u00FC", 3).Key(u"\u65E5\u672C", u"\u00D6ffnen\u2026");
  file.Key(long_key, u"long").Key(u"lone", std::u16string(1, u'\xD800') + u"x");
  compiled_view view;
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
  EXPECT_EQ(view.get_string("Men\xC3\xBC", "\xE6\x97\xA5\xE6\x9C\xAC"), u"\u00D6ffnen\u2026");
  EXPECT_EQ(view.get_string("Men\xC3\xBC", compiled_view::to_utf8(long_key)), u"long");
  // An ill-formed name decodes to U+FFFD and finds nothing here.
  EXPECT_EQ(view.get_string("Men\xC3", "\xE6\x97\xA5\xE6\x9C\xAC", u"-"), u"-");
  EXPECT_EQ(compiled_view::to_utf8(view.get_string(u"Men\u00FC", u"\u65E5\u672C")),
            "\xC3\x96\x66\x66nen\xE2\x80\xA6");
  EXPECT_EQ(compiled_view::to_utf8(view.get_string(u"Men\u00FC", u"lone")), "\xEF\xBF\xBDx");
  std::string out = "v=";
  compiled_view::append_utf8(u"\u00E4", out);
  EXPECT_EQ(out, "v=\xC3\xA4");
}

// The view's answer by UTF-8 names is its answer by the units the platform's codec decodes
// them to, including where the ASCII bytes are hashed and compared without decoding.
// A file holding every tricky name decoded, as section and as key, and a second section whose
// keys are crowded into a keyed index by forged stored hashes.
File TrickyFile(const std::vector<std::string>& names) {
  std::vector<std::u16string> units;
  for (const std::string& name : names) {
    units.emplace_back(inic::platform::utf8::DecodedName(name).text());
  }
  File file;
  file.U32(static_cast<std::uint32_t>(units.size() + 1));
  for (const std::u16string& section : units) {
    file.Section(section, static_cast<std::uint32_t>(units.size() + 1));
    for (const std::u16string& key : units) file.Key(key, u"[" + section + u"] " + key);
    // Stored under the hash of "A": no lookup by name reaches it, "A" least of all.
    file.Key(HashWide(u"A"), u"\u0141", u"forged");
  }
  const std::u16string long_key(300, u'k');
  file.Section(u"crowded", static_cast<std::uint32_t>(units.size() + 20));
  for (std::uint32_t i = 0; i < 20; ++i) {
    file.Key(HashWide(long_key), u"f" + std::u16string(i, u'x'), u"x");
  }
  for (const std::u16string& key : units) file.Key(key, u"crowded " + key);
  return file;
}

TEST(CompiledView, Utf8NamesAnswerAsTheirDecodedUnits) {
  std::vector<std::string> names = test::TrickyUtf8Names();
  const File file = TrickyFile(names);
  names.push_back("crowded");
  names.push_back("Menv");  // missing names, ASCII and not
  names.push_back("M\xC3\xA9nu");
  compiled_view view;
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
  for (const std::string& section : names) {
    const inic::platform::utf8::DecodedName section_units(section);
    for (const std::string& key : names) {
      const inic::platform::utf8::DecodedName key_units(key);
      const std::u16string_view expected =
          section.empty() || key.empty()
              ? std::u16string_view()
              : view.find(section_units.text(), key_units.text()).value_or(u"-");
      const std::string where = "[" + section + "] " + key;
      EXPECT_EQ(view.get_string(section, key, u"-"), expected) << where;
      EXPECT_EQ(view.get_text(section, key, "-"), compiled_view::to_utf8(expected)) << where;
    }
  }
  // What the table holds, spelled out.
  EXPECT_EQ(view.get_string("crowded", std::string(300, 'k')),
            u"crowded " + std::u16string(300, u'k'));
  EXPECT_EQ(view.get_string("Menu", "A"), u"[Menu] A");
  EXPECT_EQ(view.get_string("\303\274ber", "\xFF"), u"[\u00FCber] \uFFFD");
  EXPECT_EQ(view.get_string("ab\xC3", "ab\xEF\xBF\xBD"), u"[ab\uFFFD] ab\uFFFD");
#ifndef _WIN32
  // ASCII names are never decoded, however long.
  const std::string long_name(300, 'k');
  const std::u16string long_answer = u"[" + std::u16string(300, u'k') + u"] Menu";
  std::u16string_view got;
  {
    const test::AllocationScope scope;
    got = view.get_string(long_name, "Menu");
    EXPECT_EQ(scope.made(), 0u);
  }
  EXPECT_EQ(got, long_answer);
#endif
}

// The text form expands exactly the escapes the document's GetString unescapes, and the
// buffer form writes what snprintf would, never half a sequence.
TEST(CompiledView, TextIsTheUnescapedValueAsUtf8) {
  const std::u16string values[] = {u"Tsch\u00FCss!\\nBis bald.",
                                   u"\\\\n",
                                   u"\\r\\n",
                                   u"\\rn",
                                   u"\\\\rn",
                                   u"ab\\",
                                   u"\\t\\x\\R\\N",
                                   u"",
                                   std::u16string(1, u'\xD800') + u"\\n",
                                   u"\U0001F600\\n\u65E5"};
  File file;
  file.U32(1).Section(u"s", static_cast<std::uint32_t>(std::size(values)));
  CRaIniFile document;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const std::u16string key = u"k" + test::U16(std::to_string(i));
    file.Key(key, values[i]);
    ASSERT_TRUE(document.SetString(u"s", key.c_str(), values[i].c_str()));
  }
  compiled_view view;
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    const std::string key = "k" + std::to_string(i);
    const std::string want =
        compiled_view::to_utf8(document.GetString(u"s", test::U16(key).c_str(), nullptr, true));
    EXPECT_EQ(view.get_text("s", key), want);
    EXPECT_EQ(view.get_string("s", key), values[i]);  // the stored units stay as typed
    char buffer[64];
    EXPECT_EQ(view.get_text("s", key, buffer, sizeof buffer), want.size());
    EXPECT_EQ(std::string(buffer), want);
  }
  // Cut at a sequence's start: U+1F600 takes four bytes, LF one.
  for (std::size_t size = 0; size <= 8; ++size) {
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(view.get_text("s", "k9", buffer, size), 8u);  // F0 9F 98 80, LF, E6 97 A5
    const std::string kept = size == 0 ? "#" : buffer;
    const std::string whole = "\xF0\x9F\x98\x80\n\xE6\x97\xA5";
    const std::size_t fits = size < 5 ? 0 : size < 6 ? 4 : size < 9 ? 5 : 8;
    EXPECT_EQ(kept, size == 0 ? "#" : whole.substr(0, fits)) << "size " << size;
  }
  // A key that is absent gives the default as given, escapes and all; empty names give nothing.
  EXPECT_EQ(view.get_text("s", "absent", "x\\ny"), "x\\ny");
  EXPECT_EQ(view.get_text("", "k0", "d"), "");
  char small[4];
  EXPECT_EQ(view.get_text("s", "absent", small, sizeof small, "d\xC3\xA4\xC3\xB6"), 5u);
  EXPECT_STREQ(small, "d\xC3\xA4");
}

TEST(ConcurrentCompiledView, ManyThreadsQueryOneView) {
  File file;
  constexpr int kSections = 40, kKeys = 60, kThreads = 8;
  file.U32(kSections);
  for (int s = 0; s < kSections; ++s) {
    file.Section(test::U16("s" + std::to_string(s)), kKeys);
    for (int k = 0; k < kKeys; ++k) {
      file.Key(test::U16("k" + std::to_string(k)), test::U16(std::to_string(s * 1000 + k)));
    }
  }
  compiled_view view;
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (int s = 0; s < kSections; ++s) {
          const std::string section = "s" + std::to_string((s + t) % kSections);
          for (int k = 0; k < kKeys; ++k) {
            const std::u16string expected =
                test::U16(std::to_string(((s + t) % kSections) * 1000 + k));
            if (view.get_string(section, "k" + std::to_string(k)) != expected) ++wrong;
          }
          std::size_t listed = 0;
          for (const auto entry : view.keys(static_cast<std::uint32_t>(s))) {
            if (!entry.key.empty()) ++listed;
          }
          if (listed != std::size_t{kKeys}) ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Sections whose names share one hash, every other one crowded with keys that share another:
// each key map is linked at its first lookup, here by many threads at once, and the first lookup
// allocates nothing.
TEST(ConcurrentCompiledView, FirstLookupsOfManyThreadsAtOnceAnswerAlike) {
  const std::vector<std::u16string> names = CollidingKeys(64);
  constexpr std::size_t kSections = 24, kThreads = 8;
  ASSERT_GE(names.size(), 64u);
  File file;
  file.U32(kSections);
  for (std::size_t s = 0; s < kSections; ++s) {
    const std::size_t keys = s % 2 == 0 ? 40 : 10;
    file.Section(names[s], static_cast<std::uint32_t>(keys + 1));
    for (std::size_t k = 0; k < keys; ++k) {
      file.Key(s % 2 == 0 ? names[k + 20] : test::U16("k" + std::to_string(k)),
               test::U16(std::to_string(s * 1000 + k)));
    }
    file.Key(s % 2 == 0 ? names[20] : u"k0", u"later");
  }
  const auto expected = [&](std::size_t s, std::size_t k) -> std::u16string {
    return k == 0 ? u"later" : test::U16(std::to_string(s * 1000 + k));
  };
  const auto key_of = [&](std::size_t s, std::size_t k) {
    return s % 2 == 0 ? names[k + 20] : test::U16("k" + std::to_string(k));
  };

  compiled_view view;
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
#ifndef _WIN32
  {
    const test::AllocationScope scope;
    EXPECT_EQ(view.find(names[0], names[21]), test::U16("1"));
    EXPECT_EQ(view.find(names[1], u"k3"), test::U16("1003"));
    EXPECT_EQ(scope.made(), 0u);
  }
#endif
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (std::size_t s = 0; s < kSections; ++s) {
        for (std::size_t k = 0; k < (s % 2 == 0 ? 40u : 10u); ++k) {
          if (view.find(names[s], key_of(s, k)) != expected(s, k)) ++wrong;
        }
        if (view.find(names[s], u"absent") || view.find_section(names[s]) != std::int32_t(s)) {
          ++wrong;
        }
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A section's first use may be a lookup, a read by position or an iteration, by several threads
// at once: whichever comes first writes its nodes, the rest wait for them, and none of the three
// allocates.
TEST(ConcurrentCompiledView, FirstUseOfASectionBuildsItOnceWhicheverCallMakesIt) {
  constexpr std::uint32_t kSections = 64, kKeys = 50, kThreads = 6;
  File file;
  file.U32(kSections);
  const auto key_of = [](std::uint32_t k) { return test::U16("key" + std::to_string(k)); };
  const auto value_of = [](std::uint32_t s, std::uint32_t k) {
    return test::U16(std::to_string(s) + "." + std::to_string(k));
  };
  for (std::uint32_t s = 0; s < kSections; ++s) {
    file.Section(test::U16("s" + std::to_string(s)), kKeys);
    for (std::uint32_t k = 0; k < kKeys; ++k) file.Key(key_of(k), value_of(s, k));
  }
  compiled_view view;
#ifndef _WIN32
  {
    ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
    const test::AllocationScope scope;
    EXPECT_EQ(view.key_at(1, 7)->value, value_of(1, 7));
    EXPECT_EQ((*view.keys(2).begin()).key, key_of(0));
    EXPECT_EQ(view.find(3, key_of(9)), value_of(3, 9));
    EXPECT_EQ(scope.made(), 0u);
  }
#endif
  ASSERT_TRUE(view.open_memory(file.bytes().data(), file.bytes().size()));
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (std::uint32_t s = 0; s < kSections; ++s) {
        // Each thread's first call on a section is of another kind than its neighbour's.
        switch ((s + t) % 3) {
          case 0:
            if (view.find(s, key_of(kKeys - 1)) != value_of(s, kKeys - 1)) ++wrong;
            break;
          case 1:
            if (view.key_at(s, kKeys / 2)->value != value_of(s, kKeys / 2)) ++wrong;
            break;
          default: {
            std::uint32_t k = 0;
            for (const auto entry : view.keys(s)) {
              if (entry.key != key_of(k) || entry.value != value_of(s, k)) ++wrong;
              ++k;
            }
            if (k != kKeys) ++wrong;
          }
        }
        for (std::uint32_t k = 0; k < kKeys; ++k) {
          if (view.find(s, key_of(k)) != value_of(s, k)) ++wrong;
        }
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
