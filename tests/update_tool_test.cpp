// inic-update run as a translator runs it: each change of a source brought into a translation in
// every encoding and with every line end, translations already up to date left alone, lookups of
// the compiled result as before, the keys moved out kept, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>
#include <inic/tools/compiled_check.h>

namespace {

namespace fs = std::filesystem;

// How a case's text (UTF-8, lines ended by \n) is written to a file.
struct Form {
  // The bytes function receives text whose line ends are already converted. It only encodes the
  // text and puts the mark, if there is one, in front.
  const char* name;
  const char* line_end;
  std::string (*bytes)(const std::string& text);
};

// Only \n is replaced; other characters pass through, so a text that already held \r\n would get a
// doubled \r in the CR LF forms.
std::string WithLineEnds(const std::string& text, const char* lineEnd) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += lineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Utf16Le(const std::string& text) {
  return "\xFF\xFE" + test::Utf16LeBytes(test::U16(text));
}
std::string Utf8Marked(const std::string& text) {
  return "\xEF\xBB\xBF" + text;
}
// Read in the codeset of the run's locale, UTF-8.
std::string Unmarked(const std::string& text) {
  return text;
}

// The change test picks entries 0, 2 and 5 by position, for the old source, the new source and an
// empty translation. Add new forms at the end, or adjust those indexes.
const Form kForms[] = {
    {"UTF-16LE, CR LF", "\r\n", Utf16Le},        {"UTF-16LE, LF", "\n", Utf16Le},
    {"UTF-8 with a mark, LF", "\n", Utf8Marked}, {"UTF-8 with a mark, CR", "\r", Utf8Marked},
    {"no mark, CR LF", "\r\n", Unmarked},        {"no mark, LF", "\n", Unmarked},
};

// Line ends are converted before encoding. In UTF-16LE a line feed is the bytes 0A 00, and putting
// a lone 0D byte before it would shift every later unit by one byte.
std::string Written(const Form& form, const std::string& text) {
  return form.bytes(WithLineEnds(text, form.line_end));
}

class UpdateTool : public ::testing::Test {
 protected:
  // The tool runs in the scratch directory, so plain file names in the arguments refer to files
  // there. LC_ALL is set for the child process, which fixes both the codeset for unmarked text and
  // the language of system messages such as "No such file or directory".
  test::ProcessResult Run(const char* program, const std::vector<std::string>& arguments) const {
    return test::RunProcess(program, arguments, dir_.path(), {.environment = {"LC_ALL=C.UTF-8"}});
  }
  test::ProcessResult Update(const std::vector<std::string>& arguments) const {
    return Run(INIC_UPDATE_EXECUTABLE, arguments);
  }

  // Fills the caller's document and returns it, so references taken from its sections last as long
  // as that document. A failed open is accepted only for a file of zero length, since an empty
  // translation is a valid case. A missing file makes file_size throw, which also fails the test.
  CRaIniFile& Opened(CRaIniFile& document, const std::string& name) const {
    EXPECT_TRUE(document.Open(dir_.Wide(name).c_str()) || fs::file_size(dir_ / name) == 0);
    return document;
  }

  // What the compile of updated answers is what translation answered for every key of source,
  // with an empty value for each key it lacked, and nothing else; every key of translation that
  // source lacks is in obsolete with its value.
  void ExpectLookupsKept(const std::string& source, const std::string& translation,
                         const std::string& updated, const std::string& obsolete) {
    // Three documents are compared: the source decides which keys must exist, the old translation
    // supplies their values, and the compiled result has to match the two combined. With a and b
    // in the source and only a=1 in the translation, a=1 and an empty b are expected.
    CRaIniFile sourceDocument;
    CRaIniFile before;
    const SectionMap& wanted = Opened(sourceDocument, source).Sections();
    const SectionMap& had = Opened(before, translation).Sections();
    CRaIniFile expected;
    for (const auto& section : wanted) {
      // The section is added before its keys are visited, so a source section without keys is
      // expected in the result too.
      IniSection* into =
          expected.AddSection(section.key.data(), static_cast<std::uint32_t>(section.key.size()));
      for (const auto& key : section.value.keys) {
        // Find gives a negative index for a missing name. A missing section makes the key index -1
        // as well, so At is reached only with indexes that were found.
        const std::int32_t s = had.Find(std::u16string_view(section.key));
        const std::int32_t k =
            s < 0 ? -1 : had.At(static_cast<std::uint32_t>(s)).value.keys.Find(key.key);
        into->keys.FindOrInsert(key.key) = k < 0 ? std::u16string()
                                                 : had.At(static_cast<std::uint32_t>(s))
                                                       .value.keys.At(static_cast<std::uint32_t>(k))
                                                       .value;
      }
    }
    // A fatal assertion here ends only this helper, not the test that called it, which goes on
    // with its own checks.
    ASSERT_EQ(Run(INIC_EXECUTABLE, {updated, "updated.bin"}).status, 0);
    CRaIniFile compiled;
    // The compiler may leave no output. The document then stays empty, and the comparison passes
    // only if nothing was expected either.
    if (fs::exists(dir_ / "updated.bin")) {
      ASSERT_TRUE(compiled.LoadBinary(dir_.Wide("updated.bin").c_str()));
      // Removed so that a later call cannot read a stale result, and so that callers' directory
      // listings do not show it.
      fs::remove(dir_ / "updated.bin");
    }
    EXPECT_EQ(test::Dump(compiled.Sections()), test::Dump(expected.Sections()));

    CRaIniFile moved;
    // Without an obsolete file the document stays empty, and any key that should have been moved
    // then fails in the loop below.
    if (fs::exists(dir_ / obsolete)) Opened(moved, obsolete);
    for (const auto& section : had) {
      const std::int32_t s = wanted.Find(std::u16string_view(section.key));
      for (const auto& key : section.value.keys) {
        // Keys that the source still has were compared above through the compiled file, so only
        // the others are looked up here.
        if (s >= 0 && wanted.At(static_cast<std::uint32_t>(s)).value.keys.Find(key.key) >= 0) {
          continue;
        }
        // The default differs from an empty string, so a key moved with an empty value is told
        // apart from one that was lost.
        EXPECT_EQ(moved.GetString(section.key.c_str(), key.key.c_str(), u"(absent)"), key.value)
            << test::U8(section.key) << " " << test::U8(key.key);
      }
    }
  }

  test::ScratchDir dir_;
};

// The texts are UTF-8 with \n line ends and are converted to each form before use. What changed is
// judged by comparing previous with source, not by looking at the translation. An empty obsolete
// means that the run must not create that file at all.
struct ChangeCase {
  const char* name;
  const char* previous;  // the source the translation was made from
  const char* source;
  const char* translation;
  const char* updated;
  const char* obsolete = "";  // what TRANSLATION.obsolete holds after the run
};

// Comments directly above a key or header move with it. In the case of changed values, a=1 gets a
// ;inic-changed line right above it, while the empty b gets none, having no translation to
// recheck. d already has the mark right above it and is not marked again, but e has a note between
// its mark and its line and so receives a second one.
const ChangeCase kChanges[] = {
    {"nothing changed", "[s]\na=A\nb=B\n", "[s]\na=A\nb=B\n",
     "; German\n\n[s]\n; the first\na = 1\n\nb=\n; the end\n",
     "; German\n\n[s]\n; the first\na = 1\n\nb=\n; the end\n"},
    {"a key added in the middle and at the end", "[s]\na=A\nc=C\n", "[s]\na=A\nb=B\nc=C\nd=D\n",
     "[s]\na=1\nc=3\n", "[s]\na=1\nb=\nc=3\nd=\n"},
    {"a key removed, with its comment", "[s]\na=A\nb=B\nc=C\n", "[s]\na=A\nc=C\n",
     "[s]\na=1\n; about b\nb=2\nc=3\n", "[s]\na=1\nc=3\n", "[s]\n; about b\nb=2\n"},
    {"keys reordered, comments moving along", "[s]\na=A\nb=B\nc=C\n", "[s]\nc=C\na=A\nb=B\n",
     "[s]\n; a\na=1\n\n; b\nb=2\n; c\nc=3\n", "[s]\n; c\nc=3\n; a\na=1\n\n; b\nb=2\n"},
    {"sections reordered, a comment before a header going with it", "[s]\na=A\n[t]\nb=B\n",
     "[t]\nb=B\n[s]\na=A\n", "; top\n[s]\na=1\n\n; t\n[t]\nb=2\n",
     "; top\n\n; t\n[t]\nb=2\n[s]\na=1\n"},
    {"a section added", "[s]\na=A\n", "[n]\nx=X\ny=Y\n[s]\na=A\n[m]\n", "[s]\na=1\n",
     "[n]\nx=\ny=\n[s]\na=1\n[m]\n"},
    {"a section removed", "[s]\na=A\n[t]\nb=B\nc=C\n", "[s]\na=A\n",
     "[s]\na=1\n; t goes\n[t]\nb=2\nc=\n", "[s]\na=1\n", "; t goes\n[t]\nb=2\nc=\n"},
    {"values changed: a translated key is marked, once", "[s]\na=A\nb=B\nc=C\nd=D\ne=E\n",
     "[s]\na=A2\nb=B2\nc=C\nd=D2\ne=E2\n",
     "[s]\n; note\na=1\nb=\nc=3\n;inic-changed\nd=4\n;inic-changed\n; note\ne=5\n",
     "[s]\n; note\n;inic-changed\na=1\nb=\nc=3\n;inic-changed\nd=4\n;inic-changed\n; note\n"
     ";inic-changed\ne=5\n"},
    {"a key given twice keeps its lines together and its last value", "[s]\na=A\nb=B\n",
     "[s]\nb=B\na=A\n", "[s]\na=1\nb=2\n; again\na=3\n", "[s]\nb=2\na=1\n; again\na=3\n"},
    {"a section given twice is merged into its first place", "[s]\na=A\n[t]\nb=B\n",
     "[s]\na=A\nc=C\n[t]\nb=B\n", "[s]\na=1\n[t]\nb=2\n[s]\nc=3\n",
     "[s]\na=1\n[s]\nc=3\n[t]\nb=2\n"},
    {"a last line without its line end", "[s]\na=A\n", "[s]\na=A\nb=B\n", "[s]\na=1",
     "[s]\na=1\nb=\n"},
    {"the first lines and a key before any header stay at the top", "[s]\na=A\n[t]\nb=B\n",
     "[t]\nb=B\n[s]\na=A\n", "; top\nlost=1\n[s]\na=1\n[t]\nb=2\n",
     "; top\nlost=1\n[t]\nb=2\n[s]\na=1\n"},
    {"keys the source does not have, in a section it has and one it does not", "[s]\na=A\n",
     "[s]\na=A\n", "[x]\nq=0\n[s]\na=1\nextra=2\n", "[s]\na=1\n", "[s]\nextra=2\n[x]\nq=0\n"},
    {"an empty translation", "[s]\na=A\n", "[s]\na=A\n[t]\n", "", "[s]\na=\n[t]\n"},
    {"keys needing a space before them, non-ASCII text", "[s]\n", "[s]\n [k=K\n\xC3\xA4=\xC3\x84\n",
     "[s]\n\xC3\xA4=\xC3\xA5\n", "[s]\n [k=\n\xC3\xA4=\xC3\xA5\n"},
};

TEST_F(UpdateTool, BringsEachChangeOfTheSourceIntoTheTranslation) {
  for (const ChangeCase& c : kChanges) {
    // Every case runs in every form, because the translation has to keep its own encoding and line
    // ends whatever the source uses.
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(c.name) + ", " + form.name);
      // Without a mark, UTF-8 is read as such only where the locale's codeset decides.
      const auto ascii = [](std::string_view text) {
        // The cast matters where char is signed: a byte such as C3 would be negative there and
        // pass for ASCII.
        return std::all_of(text.begin(), text.end(),
                           [](char unit) { return static_cast<unsigned char>(unit) < 0x80; });
      };
      // The source's text counts as well as the translation's, since its new keys are written into
      // the unmarked file.
      if (form.bytes == Unmarked && !test::kPlatform.locale_codeset &&
          !(ascii(c.source) && ascii(c.translation))) {
        continue;
      }
      // The sources in another encoding than the translation: the translation's own is kept.
      test::WriteBytes(dir_ / "old.ini", Written(kForms[0], c.previous));
      test::WriteBytes(dir_ / "en.ini", Written(kForms[2], c.source));
      // An empty translation has no mark, and its new lines end as the source's.
      const std::string translation = *c.translation == '\0' ? "" : Written(form, c.translation);
      // The source is written with LF by kForms[2], so the result of an empty translation is
      // expected in kForms[5], which has no mark and LF line ends.
      const Form& written = *c.translation == '\0' ? kForms[5] : form;
      test::WriteBytes(dir_ / "de.ini", translation);
      // The tool adds to an obsolete file it finds, so one left by the previous form would mix its
      // keys into this run.
      fs::remove(dir_ / "de.ini.obsolete");
      fs::remove(dir_ / "before.ini");
      // de.ini is rewritten in place, so this copy keeps the old translation for the lookup
      // comparison.
      test::WriteBytes(dir_ / "before.ini", translation);
      const test::ProcessResult run =
          Update({"--previous-reference", "old.ini", "en.ini", "de.ini"});
      ASSERT_EQ(run.status, 0) << run.err;
      // Without -v a successful run prints nothing on either stream.
      EXPECT_EQ(run.out + run.err, "");
      EXPECT_EQ(test::ReadBytes(dir_ / "de.ini"), Written(written, c.updated));
      if (*c.obsolete == '\0') {
        EXPECT_FALSE(fs::exists(dir_ / "de.ini.obsolete"));
      } else {
        EXPECT_EQ(test::ReadBytes(dir_ / "de.ini.obsolete"), Written(written, c.obsolete));
      }
      ExpectLookupsKept("en.ini", "before.ini", "de.ini", "de.ini.obsolete");
      // The complete listing also catches temporary files that the run left behind.
      EXPECT_EQ(test::Listing(dir_.path()),
                (*c.obsolete == '\0'
                     ? std::vector<std::string>{"before.ini", "de.ini", "en.ini", "old.ini"}
                     : std::vector<std::string>{"before.ini", "de.ini", "de.ini.obsolete", "en.ini",
                                                "old.ini"}));
    }
  }
}

// An updated translation is up to date: a second run with the same files changes nothing, not
// even the file's time, whatever the translation held.
TEST_F(UpdateTool, LeavesATranslationThatIsUpToDateAsItIs) {
  const fs::path source(INIC_SOURCE_DIR);
  const fs::path examples = source / "examples";
  // The source is a path, but the translation is the content itself, which is written to
  // before.ini in each round.
  struct Pair {
    fs::path source;
    std::string translation;
  };
  std::vector<Pair> pairs = {
      {examples / "catalog" / "lang" / "en.ini",
       test::ReadBytes(examples / "catalog" / "lang" / "de.ini")},
      {examples / "catalog" / "lang" / "en.ini",
       test::ReadBytes(examples / "catalog" / "lang" / "de_AT.ini")},
      {examples / "consumer" / "lang" / "en.ini",
       test::ReadBytes(examples / "consumer" / "lang" / "de.ini")},
      {examples / "strings_en.ini", test::ReadBytes(examples / "strings_en.ini")},
  };
  // Every shape of text the fuzzers found worth keeping, against itself and against a source
  // that lost some of its keys, gained one and holds the rest in the opposite order.
  std::size_t samples = 0;
  for (const std::string& text : test::TextSamples(source)) {
    const std::string name = "sample" + std::to_string(samples) + ".ini";
    // The number grows only when a sample is accepted, so the file of a rejected one is
    // overwritten by the next sample.
    test::WriteBytes(dir_ / name, text);
    CRaIniFile sample;
    // The tools take what does not begin as text for a compiled file.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!inic::tools::LooksLikeText(bytes, text.size())) continue;
    if (!sample.Open(dir_.Wide(name).c_str())) continue;
    CRaIniFile changed;
    const SectionMap& sections = sample.Sections();
    // Counting down with the test before the decrement is safe for an unsigned index: a count of 3
    // visits 2, 1 and 0, and a count of 0 skips the body.
    for (std::uint32_t s = sections.Count(); s-- > 0;) {
      const auto& section = sections.At(s);
      IniSection* into =
          changed.AddSection(section.key.data(), static_cast<std::uint32_t>(section.key.size()));
      for (std::uint32_t k = section.value.keys.Count(); k-- > 0;) {
        // Drops the keys at positions 1, 4, 7 and so on. Of five keys, 3, 2 and 0 remain, in that
        // order, with their values replaced by x.
        if (k % 3 != 1) into->keys.FindOrInsert(section.value.keys.At(k).key) = u"x";
      }
      into->keys.FindOrInsert(u"inic.new") = u"new";
    }
    const std::string changedName = "changed" + std::to_string(samples++) + ".ini";
    ASSERT_TRUE(changed.SaveAs(dir_.Wide(changedName).c_str(), true, nullptr));
    // The sample is used as a translation twice: of itself, where the keys agree, and of the
    // changed source, where keys must be moved, added and reordered.
    pairs.push_back({dir_ / name, text});
    pairs.push_back({dir_ / changedName, text});
  }
  // Guards against a loop that rejected nearly all samples and left the test with little to check.
  ASSERT_GT(samples, 10u);

  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.source.string());
    test::WriteBytes(dir_ / "before.ini", pair.translation);
    fs::remove(dir_ / "de.ini.obsolete");
    // Writing to de.ini through -o leaves before.ini as the input, and its bytes are compared
    // below to show that it was not touched.
    const test::ProcessResult first = Update({pair.source.string(), "before.ini", "-o", "de.ini"});
    // Status 1 is accepted only with the message about crowded lines. There is no updated file to
    // compare for such a sample, so the round ends here.
    if (first.status == 1) {
      // A line that holds two headers, or a header and a key, has no one place to go.
      EXPECT_NE(first.err.find("holds more than one section header or key"), std::string::npos)
          << first.err;
      continue;
    }
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(test::ReadBytes(dir_ / "before.ini"), pair.translation);
    // Not copy_file: MinGW's refuses to overwrite even when told to.
    test::WriteBytes(dir_ / "en.ini", test::ReadBytes(pair.source));
    // The helper takes names inside the scratch directory, which is why the source was copied
    // there first.
    ExpectLookupsKept("en.ini", "before.ini", "de.ini", "de.ini.obsolete");

    const std::string updated = test::ReadBytes(dir_ / "de.ini");
    // Setting the time back an hour makes any rewrite visible, even one that puts the same bytes
    // back within the resolution of the file system's clock.
    const auto time = fs::last_write_time(dir_ / "de.ini") - std::chrono::hours(1);
    fs::last_write_time(dir_ / "de.ini", time);
    // A missing file and an empty one both count as an empty string, here and in the comparison
    // after the second run.
    const std::string obsolete =
        fs::exists(dir_ / "de.ini.obsolete") ? test::ReadBytes(dir_ / "de.ini.obsolete") : "";
    // This run has no -o, so the translation is both input and output, and leaving it alone means
    // not writing it at all.
    const test::ProcessResult second = Update({pair.source.string(), "de.ini"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(test::ReadBytes(dir_ / "de.ini"), updated);
    EXPECT_EQ(fs::last_write_time(dir_ / "de.ini"), time);
    EXPECT_EQ(fs::exists(dir_ / "de.ini.obsolete") ? test::ReadBytes(dir_ / "de.ini.obsolete") : "",
              obsolete);
  }
}

TEST_F(UpdateTool, AddsToTheObsoleteFileAndWritesElsewhereOnRequest) {
  test::WriteBytes(dir_ / "en.ini", "[s]\na=A\n");
  // The key b is not in the source and has to be moved. The UTF-16 encoding and CR LF must carry
  // over to both output files.
  const std::string de = Utf16Le("[s]\r\na=1\r\nb=2\r\n");
  test::WriteBytes(dir_ / "de.ini", de);
  // An earlier run's keys, the last line without its line end.
  test::WriteBytes(dir_ / "out.ini.obsolete", Utf16Le("[s]\r\nb=0"));
  // The obsolete file is named after the output, out.ini, and not after the translation that was
  // read. The -v summary goes to the error stream.
  const test::ProcessResult run = Update({"-v", "en.ini", "de.ini", "-o", "out.ini"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            test::Lines("out.ini: 0 added, 1 moved to out.ini.obsolete, 0 marked ;inic-changed\n"));
  EXPECT_EQ(test::ReadBytes(dir_ / "de.ini"), de);
  EXPECT_EQ(test::ReadBytes(dir_ / "out.ini"), Utf16Le("[s]\r\na=1\r\n"));
  // The unfinished last line gets its line end before the new [s] header is added. Otherwise the
  // header would become part of the value of b.
  EXPECT_EQ(test::ReadBytes(dir_ / "out.ini.obsolete"), Utf16Le("[s]\r\nb=0\r\n[s]\r\nb=2\r\n"));
  EXPECT_EQ(test::Listing(dir_.path()),
            (std::vector<std::string>{"de.ini", "en.ini", "out.ini", "out.ini.obsolete"}));

  // An obsolete file in another encoding is not added to; nothing is written.
  test::WriteBytes(dir_ / "de.ini.obsolete", "[s]\nb=0\n");
  // b would have to move to de.ini.obsolete again, but that file has no mark while the translation
  // is UTF-16. The run stops before changing either file.
  const test::ProcessResult mixed = Update({"en.ini", "de.ini"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.err, test::Lines("inic-update: cannot update de.ini: de.ini.obsolete is in "
                                   "another encoding\n"));
  EXPECT_EQ(test::ReadBytes(dir_ / "de.ini"), de);
  EXPECT_EQ(test::ReadBytes(dir_ / "de.ini.obsolete"), "[s]\nb=0\n");
}

TEST_F(UpdateTool, TakesCompiledSourcesAndKeepsTheTranslationsMode) {
  // Both sources are compiled files here, while the translation stays text. Between them a changes
  // from A to A2, b moves to the front and c is new.
  test::WriteBytes(dir_ / "old.bin", test::Compiled({{u"s", {{u"a", u"A"}, {u"b", u"B"}}}}));
  test::WriteBytes(dir_ / "en.bin",
                   test::Compiled({{u"s", {{u"b", u"B"}, {u"a", u"A2"}, {u"c", u"C"}}}}));
  test::WriteBytes(dir_ / "de.ini", "[s]\na=1\nb=2\n");
  fs::permissions(dir_ / "de.ini",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const test::ProcessResult run = Update({"--previous-reference=old.bin", "en.bin", "de.ini"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The order follows the new source. a is marked because its source value changed, b moves
  // without a mark, and c is added empty.
  EXPECT_EQ(test::ReadBytes(dir_ / "de.ini"), "[s]\nb=2\n;inic-changed\na=1\nc=\n");
  // The mode is set on all platforms but compared only where permission bits are kept.
  if (test::kPlatform.permission_bits) {
    EXPECT_EQ(fs::status(dir_ / "de.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
}

TEST_F(UpdateTool, RefusesWhatItCannotDoAndWritesNothing) {
  test::WriteBytes(dir_ / "en.ini", "[s]\na=A\n");
  test::WriteBytes(dir_ / "de.ini", "[s]\na=1\n");
  // The second line holds a header and a key together, so the tool cannot tell which place the
  // line should move to.
  test::WriteBytes(dir_ / "two.ini", "[s]\n[t]a=1\n");
  test::WriteBytes(dir_ / "de.bin", test::Compiled({{u"s", {{u"a", u"1"}}}}));
  // A compiled file can hold an equals sign in a key, but an INI line is split at one, so this key
  // has no text form.
  test::WriteBytes(dir_ / "bad.bin", test::Compiled({{u"s", {{u"a=b", u"A"}}}}));
  // Nine bytes end the file inside the length of the first section's key, which is the place the
  // expected message names.
  test::WriteBytes(dir_ / "cut.bin", test::Compiled({{u"s", {{u"a", u"A"}}}}).substr(0, 9));
  const auto usage = [](const char* message) {
    return std::string("inic-update: ") + message + "\nTry 'inic-update --help'.\n";
  };
  // Status 2 stands for wrong arguments and for files that cannot be read or may not be written.
  // Status 1 stands for content that the tool refuses to work on.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } const cases[] = {
      {{}, 2, usage("no source and translation given")},
      {{"en.ini"}, 2, usage("no translation given")},
      {{"en.ini", "de.ini", "fr.ini"}, 2, usage("one source and one translation at a time")},
      {{"--frobnicate", "en.ini", "de.ini"}, 2, usage("unknown option '--frobnicate'")},
      {{"en.ini", "de.ini", "-o"}, 2, usage("-o needs a file")},
      {{"en.ini", "de.ini", "--previous-reference"}, 2, usage("--previous-reference needs a file")},
      {{"missing.ini", "de.ini"},
       2,
       "inic-update: cannot read missing.ini: No such file or directory\n"},
      {{"en.ini", "."}, 2, "inic-update: cannot read .: Is a directory\n"},
      {{"--previous-reference", "cut.bin", "en.ini", "de.ini"},
       2,
       "inic-update: cannot read cut.bin: file ends too soon at byte 9, in the length of the key "
       "of section 1\n"},
      {{"en.ini", "de.ini", "-o", "en.ini"},
       2,
       "inic-update: cannot write en.ini: it is the source file\n"},
      {{"en.ini", "de.bin"},
       1,
       "inic-update: de.bin: a compiled file; inic-update rewrites INI "
       "text\n"},
      {{"en.ini", "two.ini"},
       1,
       "inic-update: cannot update two.ini: line 2 holds more than one section header or key; "
       "give each a line of its own\n"},
      {{"bad.bin", "de.ini"},
       1,
       "inic-update: cannot update de.ini: key 'a=b' of section 's' of the source cannot be "
       "written in it\n"},
  };
  // Taken after the input files are written. Each refusal must leave the same names, so neither an
  // output nor an obsolete file may appear.
  const std::vector<std::string> listing = test::Listing(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const test::ProcessResult result = Update(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, test::Lines(c.err));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test::Listing(dir_.path()), listing);
    EXPECT_EQ(test::ReadBytes(dir_ / "de.ini"), "[s]\na=1\n");
    EXPECT_EQ(test::ReadBytes(dir_ / "en.ini"), "[s]\na=A\n");
  }
  const test::ProcessResult help = Update({"--help"});
  EXPECT_EQ(help.status, 0);
  // Position 0 requires the help to begin with this line. If the line is missing, find returns
  // npos and the check fails.
  EXPECT_EQ(help.out.find(test::Lines("Usage: inic-update [OPTION]... SOURCE TRANSLATION\n")), 0u);
}

}  // namespace
