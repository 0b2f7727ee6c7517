/*
 * Checks how locale names and environment variables become an ordered fallback chain, and how a
 * catalog opened over such a chain picks the member that answers a lookup. The chain tests are
 * tables of inputs and expected lists; one of them changes the real process environment and
 * restores it on exit. The catalog tests share a fixture that writes small compiled string files
 * into a scratch directory before each test, and then open them through a path pattern holding a
 * locale placeholder. With glibc, a further test runs gettext and the catalog side by side in
 * child processes and compares their answers.
 */
#include <inic/stg/catalog.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <libintl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#endif

#include <inic/platform/types.h>
#include <inic/platform/user_locale.h>
#include <inic/platform/utf8.h>
#include <inic/stg/locale_environment.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/test_support.h>

namespace {

using kel::stg::catalog;
using kel::stg::compiled_view;
using Locales = std::vector<std::u16string>;

// Each name is expected to give itself without its codeset, then ever less specific names. The
// modifier outweighs the country: sr_RS@latin goes on to sr@latin before sr_RS. A name refused as
// malformed gives an empty chain, just as C does, so the result alone does not tell the two apart.
TEST(LocaleChain, FromTheNamesSystemsUse) {
  const struct {
    std::u16string_view name;
    Locales chain;
  } cases[] = {
      {u"de", {u"de"}},
      {u"de_AT", {u"de_AT", u"de"}},
      {u"de_AT.UTF-8", {u"de_AT", u"de"}},
      {u"sr_RS@latin", {u"sr_RS@latin", u"sr@latin", u"sr_RS", u"sr"}},
      {u"ca_ES.UTF-8@valencia", {u"ca_ES@valencia", u"ca@valencia", u"ca_ES", u"ca"}},
      {u"sr@latin", {u"sr@latin", u"sr"}},
      {u"de-AT", {u"de_AT", u"de"}},
      {u"zh-Hans-CN", {u"zh_Hans_CN", u"zh"}},
      // The strings as written, or no locale at all.
      {u"C", {}},
      {u"POSIX", {}},
      {u"C.UTF-8", {}},
      {u"", {}},
      // Nothing that could name a file elsewhere than the pattern says.
      {u"../de", {}},
      {u"de/AT", {}},
      {u"de@", {}},
      {u"_AT", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kel::stg::locale_chain(c.name), c.chain) << test::U8(c.name);
  }
}

// Entries of LANGUAGE come first, then the chain of the locale in effect, keeping the first of any
// duplicates. With LANGUAGE=fr:de and LANG=de_AT.UTF-8, fr and de are followed by de_AT and de;
// the second de is dropped, which leaves fr, de, de_AT. The designated initializers must name the
// members in their declaration order.
TEST(LocaleChain, FromTheEnvironment) {
  using Environment = kel::stg::locale_environment;
  const struct {
    const char* what;
    Environment environment;
    Locales locales;
  } cases[] = {
      {"LANG alone, codeset dropped", {.lang = u"de_AT.UTF-8"}, {u"de_AT", u"de"}},
      {"LANGUAGE first, duplicates dropped",
       {.language = u"fr:de", .lang = u"de_AT.UTF-8"},
       {u"fr", u"de", u"de_AT"}},
      {"LANGUAGE's empty entries skipped",
       {.language = u"de_AT::de", .lang = u"de_DE"},
       {u"de_AT", u"de", u"de_DE"}},
      {"C ignores LANGUAGE", {.language = u"fr", .lang = u"C"}, {}},
      {"POSIX ignores LANGUAGE", {.language = u"fr", .lc_all = u"POSIX"}, {}},
      {"C.UTF-8 is a choice LANGUAGE refines", {.language = u"fr", .lang = u"C.UTF-8"}, {u"fr"}},
      {"C.UTF-8 alone is none", {.lang = u"C.UTF-8"}, {}},
      {"no locale ignores LANGUAGE", {.language = u"fr"}, {}},
      {"LC_ALL before LC_MESSAGES before LANG",
       {.lc_all = u"pt_BR", .lc_messages = u"de", .lang = u"fr"},
       {u"pt_BR", u"pt"}},
      {"an empty variable skipped, the modifier kept",
       {.lc_all = u"", .lc_messages = u"sr_RS.UTF-8@latin", .lang = u"de"},
       {u"sr_RS@latin", u"sr@latin", u"sr_RS", u"sr"}},
      {"C in LC_ALL hides LANG", {.language = u"fr", .lc_all = u"C", .lang = u"de"}, {}},
      {"the UI languages when no variable is set",
       {.ui_languages = {u"de-AT", u"en-US"}},
       {u"de_AT", u"de", u"en_US", u"en"}},
      {"LANGUAGE before the UI languages",
       {.language = u"fr", .ui_languages = {u"de-AT"}},
       {u"fr", u"de_AT", u"de"}},
      {"a variable before the UI languages",
       {.lang = u"ja_JP.eucJP", .ui_languages = {u"de-AT"}},
       {u"ja_JP", u"ja"}},
      {"C before the UI languages", {.lang = u"C", .ui_languages = {u"de-AT"}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kel::stg::locales_from(c.environment), c.locales) << c.what;
  }
}

// The variables a test sets, put back as they were afterwards.
class EnvironmentScope {
 public:
  // Undone newest first because one name may be set several times. ReadsTheProcessEnvironment sets
  // LANG four times, and only the oldest entry, written last, holds the value from before the
  // test.
  ~EnvironmentScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Put(it->first, it->second);
  }
  void Set(const char* name, const std::optional<std::string>& value) {
    // The old value is copied into saved_ before Put runs, since changing the environment may
    // invalidate the pointer getenv returned. A null pointer is kept as nullopt, so that a
    // variable that was unset is removed again rather than left empty.
    const char* before = std::getenv(name);
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    Put(name, value);
  }

 private:
  static void Put(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // Windows keeps no empty variables: "" removes one.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    // nullopt removes the variable, while an empty string sets it to empty. The final 1 lets
    // setenv replace an existing value; with 0 it would keep the old one and still report success.
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
#endif
  }

  // One entry for each call of Set, not for each name, oldest first.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(LocaleChain, ReadsTheProcessEnvironment) {
  EnvironmentScope scope;
  scope.Set("LANGUAGE", "fr_CA:de");
  // LC_ALL and LC_MESSAGES outrank LANG, so values inherited from the machine running the test
  // would hide the LANG values set below.
  scope.Set("LC_ALL", std::nullopt);
  scope.Set("LC_MESSAGES", std::nullopt);
  scope.Set("LANG", "de_AT.UTF-8");
  EXPECT_EQ(kel::stg::locales_from_environment(), (Locales{u"fr_CA", u"fr", u"de", u"de_AT"}));
  // C.UTF-8 adds no name of its own but leaves LANGUAGE in force, so only de_AT disappears from
  // the list. Plain C, set next, turns LANGUAGE off as well.
  scope.Set("LANG", "C.UTF-8");
  EXPECT_EQ(kel::stg::locales_from_environment(), (Locales{u"fr_CA", u"fr", u"de"}));
  scope.Set("LANG", "C");
  EXPECT_EQ(kel::stg::locales_from_environment(), Locales{});
  // No variable: the system's UI languages where it keeps them (Windows always has one).
  scope.Set("LANGUAGE", std::nullopt);
  scope.Set("LANG", std::nullopt);
  // The languages depend on the machine, so the expectation is built from the same query and
  // passed through locales_from instead of being written out.
  const Locales ui_languages = inic::platform::UserPreferredUILanguages();
  EXPECT_EQ(kel::stg::locales_from_environment(),
            kel::stg::locales_from({.ui_languages = ui_languages}));
#ifdef _WIN32
  EXPECT_FALSE(ui_languages.empty());
#else
  EXPECT_TRUE(ui_languages.empty());
#endif
}

// The strings of a small application: written in English, translated to German in full but
// for one key, and to Austrian German in part.
class CatalogTest : public ::testing::Test {
 protected:
  // The gaps are what the tests rely on: de lacks Only and Blank and has an empty OK, de_AT lacks
  // the whole Dialog section and has an empty Bye, and en has an empty Blank. Filling one of them
  // changes the expected results of several tests.
  void SetUp() override {
    Write(
        "en",
        {{u"Greeting",
          {{u"Hello", u"Hello"}, {u"Bye", u"Goodbye"}, {u"Only", u"Source only"}, {u"Blank", u""}}},
         {u"Dialog", {{u"Title", u"Open"}, {u"OK", u"OK"}}}});
    Write("de", {{u"Greeting", {{u"Hello", u"Hallo"}, {u"Bye", u"Auf Wiedersehen"}}},
                 {u"Dialog", {{u"Title", u"Öffnen"}, {u"OK", u""}}}});
    Write("de_AT", {{u"Greeting", {{u"Hello", u"Servus"}, {u"Bye", u""}}}});
    Write("fr", {{u"Greeting", {{u"Hello", u"Bonjour"}}}});
  }

  // The file name must agree with Pattern() and PathOf(). A test may call this again for a locale
  // SetUp has written, as long as it does so before opening the catalog.
  void Write(const std::string& locale, const std::vector<test::SectionContent>& sections) {
    test::WriteBytes(scratch_ / ("strings_" + locale + ".bin"), test::Compiled(sections));
  }

  // The placeholder stays in the path for open to fill in; PathOf gives the same path with it
  // filled, as a reported failure is expected to name it.
  std::u16string Pattern() const { return scratch_.Wide("strings_{locale}.bin"); }
  std::u16string PathOf(std::string_view locale) const {
    return scratch_.Wide("strings_" + std::string(locale) + ".bin");
  }

  // Gives the members in lookup order, as strings of their own, so that a whole chain can be
  // compared at once.
  std::vector<std::u16string> MemberLocales(const catalog& strings) const {
    std::vector<std::u16string> locales;
    for (std::size_t i = 0; i < strings.member_count(); ++i) {
      locales.emplace_back(strings.locale(i));
    }
    return locales;
  }

  // GoogleTest builds a new fixture for each test and runs SetUp first, so a test that overwrites
  // a file with damaged bytes need not put it back.
  test::ScratchDir scratch_;
};

TEST_F(CatalogTest, AnswersFromTheFirstMemberWithText) {
  // The whole table runs once with the files read and once with them mapped; the answers must not
  // depend on the mode.
  for (const auto image : {compiled_view::image_mode::read, compiled_view::image_mode::map}) {
    catalog strings;
    ASSERT_TRUE(strings.open(Pattern(), Locales{u"de_AT", u"de"}, u"en", image));
    EXPECT_EQ(MemberLocales(strings), (Locales{u"de_AT", u"de", u"en"}));
    EXPECT_TRUE(strings.failures().empty());
    // Dialog/OK passes through all members: de_AT has no Dialog, de has the key with an empty
    // value, and en answers. Greeting/Bye stops one earlier, since de has text for it.
    const struct {
      const char* section;
      const char* key;
      std::u16string_view value;
      std::u16string_view locale;  // empty: the default answers
    } cases[] = {
        {"Greeting", "Hello", u"Servus", u"de_AT"},
        {"Greeting", "Bye", u"Auf Wiedersehen", u"de"},  // an empty value falls through
        {"Dialog", "Title", u"Öffnen", u"de"},           // a section the member lacks
        {"Dialog", "OK", u"OK", u"en"},                  // through two members
        {"Greeting", "Only", u"Source only", u"en"},     // a key only the source has
        {"Greeting", "Blank", u"", u"en"},               // the source's empty value stands
        {"Greeting", "Missing", u"(none)", u""},
        {"Nowhere", "Hello", u"(none)", u""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.section) + "/" + c.key);
      const std::u16string section = test::U16(c.section);
      const std::u16string key = test::U16(c.key);
      EXPECT_EQ(strings.get_string(section.c_str(), key.c_str(), u"(none)"), c.value);
      EXPECT_EQ(strings.get_string(c.section, c.key, u"(none)"), c.value);
      EXPECT_EQ(strings.get_text(c.section, c.key, "(none)"), test::U8(c.value));
      // The buffer must hold the longest value in the table and its terminator. The expected
      // return value counts UTF-8 bytes without the terminator: Öffnen has 6 UTF-16 units but
      // gives 7.
      char text[64];
      EXPECT_EQ(strings.get_text(c.section, c.key, text, sizeof text, "(none)"),
                test::U8(c.value).size());
      EXPECT_EQ(text, test::U8(c.value));
      // find takes no default, so it can tell an empty value from a missing key: Blank is found in
      // en with an empty value, Missing is not found at all.
      const auto found = strings.find(section, key);
      ASSERT_EQ(found.has_value(), !c.locale.empty());
      if (found) {
        EXPECT_EQ(found->value, c.value);
        EXPECT_EQ(found->locale, c.locale);
      }
    }
    // Empty names find nothing, not even the default.
    EXPECT_EQ(strings.get_string(u"", u"Hello", u"(none)"), u"");
    EXPECT_EQ(strings.get_string(nullptr, u"Hello", u"(none)"), u"");
    EXPECT_EQ(strings.get_string("Greeting", "", u"(none)"), u"");
    // Member 0 is de_AT. This shows that the requested mode reached the member's file, which equal
    // answers alone would not.
    EXPECT_EQ(strings.view(0).is_mapped(), image == compiled_view::image_mode::map);
  }
}

// As the view's: the catalog's answer by UTF-8 names is its answer by their decoded units, the
// names hashed once for all members, and a member without text passes the lookup on.
TEST_F(CatalogTest, Utf8NamesAnswerAsTheirDecodedUnits) {
  std::vector<std::string> names = test::TrickyUtf8Names();
  std::vector<std::u16string> units;
  for (const std::string& name : names) {
    // names and units run in parallel: units[i] is the decoded form of names[i]. The files are
    // written with the units, and the lookups below use both forms.
    units.emplace_back(inic::platform::utf8::DecodedName(name).text());
  }
  // Each member holds every other name of the one before it, some without text.
  std::vector<test::SectionContent> en;
  std::vector<test::SectionContent> de;
  std::vector<test::SectionContent> de_at;
  // Every name serves both as a section and as a key, and en holds each pair with a nonempty text.
  for (std::size_t s = 0; s < units.size(); ++s) {
    en.push_back({units[s], {}});
    de.push_back({units[s], {}});
    de_at.push_back({units[s], {}});
    for (std::size_t k = 0; k < units.size(); ++k) {
      const std::u16string name = units[s] + u"/" + units[k];
      en.back().keys.emplace_back(units[k], u"en " + name);
      // In section 0, de holds keys 0, 2, 4, 6 and so on, with 0 and 6 empty, and de_AT holds 0,
      // 4, 8. So key 0 is answered by de_AT, key 2 by de, key 6 by en past de's empty value, and
      // key 1 by en directly, unless names decode to the same units.
      if (k % 2 == s % 2) de.back().keys.emplace_back(units[k], k % 3 == 0 ? u"" : u"de " + name);
      if (k % 4 == s % 4) de_at.back().keys.emplace_back(units[k], u"at " + name);
    }
  }
  // Replaces the fixture's files of the same names, so it has to come before open.
  Write("en", en);
  Write("de", de);
  Write("de_AT", de_at);
  catalog strings;
  ASSERT_TRUE(strings.open(Pattern(), Locales{u"de_AT", u"de"}, u"en"));
  ASSERT_EQ(strings.member_count(), 3u);
  // Added after the files were written, so these two are only looked up and put nothing into the
  // files.
  names.push_back("Menv");
  names.push_back("M\xC3\xA9nu");
  // Counts the answers of de_AT, de and en in that order. The loop only compares two ways of
  // asking the same catalog, so it would also pass if one member answered everything; the checks
  // after it rule that out.
  std::size_t answered[3] = {};
  for (const std::string& section : names) {
    const inic::platform::utf8::DecodedName section_units(section);
    for (const std::string& key : names) {
      const inic::platform::utf8::DecodedName key_units(key);
      const auto found = strings.find(section_units.text(), key_units.text());
      // An empty section or key gives an empty string, not the default. Otherwise the value find
      // gave is expected, or the default when it found none. The default cannot be mistaken for a
      // text, since the nonempty values begin with en, de or at.
      const std::u16string_view expected = section.empty() || key.empty() ? std::u16string_view()
                                           : found                        ? found->value
                                                   : std::u16string_view(u"-");
      EXPECT_EQ(strings.get_string(section, key, u"-"), expected) << "[" << section << "] " << key;
      if (found && !section.empty() && !key.empty()) {
        answered[found->locale == u"de_AT" ? 0 : found->locale == u"de" ? 1 : 2]++;
      }
    }
  }
  // Every member answers some of them.
  EXPECT_NE(answered[0], 0u);
  EXPECT_NE(answered[1], 0u);
  EXPECT_NE(answered[2], 0u);
}

TEST_F(CatalogTest, ListsWhatEachMemberLeavesUntranslated) {
  catalog strings;
  ASSERT_TRUE(strings.open(Pattern(), Locales{u"de_AT", u"de"}, u"en"));
  using Keys = std::vector<std::pair<std::u16string_view, std::u16string_view>>;
  // Collects one member's gaps. A gap counts for that member alone: Dialog/Title is expected for
  // de_AT although de translates it, and an empty value such as Greeting/Bye counts as much as an
  // absent key.
  auto lacking = [&](std::size_t member) {
    Keys keys;
    for (const auto& name : strings.untranslated(member)) keys.emplace_back(name.section, name.key);
    return keys;
  };
  // In the source's order; its empty value needs no text.
  EXPECT_EQ(lacking(0), (Keys{{u"Greeting", u"Bye"},
                              {u"Greeting", u"Only"},
                              {u"Dialog", u"Title"},
                              {u"Dialog", u"OK"}}));
  // Blank is absent from de too but is not listed, because the source has no text for it.
  EXPECT_EQ(lacking(1), (Keys{{u"Greeting", u"Only"}, {u"Dialog", u"OK"}}));
  EXPECT_EQ(lacking(2), Keys{});
}

TEST_F(CatalogTest, TheListEndsWithTheSourceLanguage) {
  catalog strings;
  // fr exists but comes after the language the strings were written in; de twice is one member.
  ASSERT_TRUE(strings.open(Pattern(), Locales{u"de", u"de_AT", u"de", u"en", u"fr"}, u"en"));
  // The caller's order is kept, not sorted by how specific a name is: de stands before de_AT here,
  // so Hello gives Hallo and not Servus.
  EXPECT_EQ(MemberLocales(strings), (Locales{u"de", u"de_AT", u"en"}));
  EXPECT_EQ(strings.get_string("Greeting", "Hello"), u"Hallo");
  // The source alone.
  ASSERT_TRUE(strings.open(Pattern(), Locales{}, u"en"));
  // The source language is a member even when the list does not name it, and opening again
  // replaces the earlier members.
  EXPECT_EQ(MemberLocales(strings), Locales{u"en"});
}

TEST_F(CatalogTest, SkipsMissingMembersSilentlyAndReportsBrokenOnes) {
  // Replaces the fixture's valid de_AT, which would otherwise answer Hello with Servus.
  test::WriteBytes(scratch_ / "strings_de_AT.bin", "\x01\x00\x00\x00\x05");
  std::filesystem::create_directory(scratch_ / "strings_it.bin");
  catalog strings;
  // pt has no file and leaves no trace, while de_AT, it and ../de each leave a failure, in the
  // order of the list. None of them stops the open, since de and en can still be read.
  ASSERT_TRUE(strings.open(Pattern(), Locales{u"pt", u"de_AT", u"it", u"../de", u"de"}, u"en"));
  EXPECT_EQ(MemberLocales(strings), (Locales{u"de", u"en"}));
  EXPECT_EQ(strings.get_string("Greeting", "Hello"), u"Hallo");
  ASSERT_EQ(strings.failures().size(), 3u);
  const catalog::open_failure& damaged = strings.failures()[0];
  EXPECT_EQ(damaged.path, PathOf("de_AT"));
  EXPECT_EQ(damaged.locale, u"de_AT");
  EXPECT_EQ(damaged.error, compiled_view::open_error::damaged);
  // Zero because the file could be read and only its content is at fault; no system call failed.
  EXPECT_EQ(damaged.error_code, 0u);
  // A directory where a file belongs: not missing, but unreadable.
  const catalog::open_failure& unreadable = strings.failures()[1];
  EXPECT_EQ(unreadable.locale, u"it");
  EXPECT_NE(unreadable.error, compiled_view::open_error::none);
  // Only a nonzero code is asked for, as systems differ: POSIX opens a directory for reading and
  // fails on the read, Windows already fails on the open.
  EXPECT_NE(unreadable.error_code, 0u);
  const catalog::open_failure& refused = strings.failures()[2];
  EXPECT_EQ(refused.locale, u"../de");
  // The name itself is refused, as locale_chain refuses it, and the failure carries it as the
  // caller wrote it.
  EXPECT_EQ(refused.error_code, inic::platform::ERROR_INVALID_NAME);
}

TEST_F(CatalogTest, RefusesToOpenWithoutTheSourceLanguage) {
  catalog strings;
  // Opened successfully first, so that the failing open below has something to close.
  ASSERT_TRUE(strings.open(Pattern(), Locales{}, u"en"));
  // Missing: the open fails and says why; what was open is closed.
  EXPECT_FALSE(strings.open(Pattern(), Locales{u"de"}, u"es"));
  EXPECT_FALSE(strings.is_open());
  EXPECT_EQ(strings.member_count(), 0u);
  EXPECT_EQ(strings.get_string("Greeting", "Hello", u"(none)"), u"(none)");
  // A missing file is reported here, unlike that of a translation, because the catalog cannot do
  // without its source language.
  ASSERT_EQ(strings.failures().size(), 1u);
  EXPECT_EQ(strings.failures()[0].path, PathOf("es"));
  EXPECT_EQ(strings.failures()[0].error, compiled_view::open_error::cannot_open);
  EXPECT_EQ(strings.failures()[0].error_code, inic::platform::ERROR_FILE_NOT_FOUND);
  // Damaged.
  test::WriteBytes(scratch_ / "strings_en.bin", "\x02\x00\x00\x00");
  EXPECT_FALSE(strings.open(Pattern(), Locales{u"de"}, u"en"));
  // Still one entry: each open starts its list of failures afresh, so the missing es from before
  // is gone.
  ASSERT_EQ(strings.failures().size(), 1u);
  EXPECT_EQ(strings.failures()[0].error, compiled_view::open_error::damaged);
  // A pattern without one placeholder.
  for (const std::u16string& pattern :
       {scratch_.Wide("strings.bin"), scratch_.Wide("{locale}/strings_{locale}.bin")}) {
    // The first pattern has no placeholder and the second has two. de has a valid file in the
    // fixture, so the pattern is what makes the open fail.
    EXPECT_FALSE(strings.open(pattern, Locales{}, u"de"));
    ASSERT_EQ(strings.failures().size(), 1u);
    EXPECT_EQ(strings.failures()[0].path, pattern);
    EXPECT_EQ(strings.failures()[0].error_code, inic::platform::ERROR_INVALID_PARAMETER);
  }
}

#if defined(__GLIBC__)
// A message catalog as msgfmt writes it: the header entry and one message, without a hash table,
// so the originals are sorted.
std::string MoFile(const std::string& translation) {
  // gettext finds a message by binary search when there is no hash table, so the originals must
  // stay in byte order; the empty one comes first. Its translation is the header, which names the
  // charset of the texts.
  const std::pair<std::string, std::string> messages[] = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"}, {"Hello", translation}};
  std::string header, tables, strings;
  // Writes the low byte first whatever the machine's byte order. gettext recognizes the order from
  // the magic number.
  const auto u32 = [](std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  const std::uint32_t count = 2;
  // The header is seven fields of 4 bytes, 28 in all, and a table entry is a length and an offset,
  // 8 bytes. With two messages the originals' table starts at 28, the translations' at 44, and the
  // strings at 60.
  const std::uint32_t originals = 28, translations = originals + 8 * count;
  std::uint32_t next = translations + 8 * count;
  std::string original_table, translation_table;
  for (std::string* table : {&original_table, &translation_table}) {
    for (const auto& [original, translated] : messages) {
      const std::string& text = table == &original_table ? original : translated;
      // The length leaves out the terminating NUL, but next steps over it. The empty original lies
      // at 60, Hello at 61, the header text at 67 and, after its 40 bytes and NUL, the translation
      // at 108.
      u32(*table, static_cast<std::uint32_t>(text.size()));
      u32(*table, next);
      strings += text;
      strings += '\0';
      next += static_cast<std::uint32_t>(text.size() + 1);
    }
  }
  // The two zeros are the format revision and the size of the hash table. By now next is the end
  // of the strings, which serves as the offset of that empty table.
  for (const std::uint32_t field : {0x950412DEu, 0u, count, originals, translations, 0u, next}) {
    u32(header, field);
  }
  // The parts must be joined in this order, since the offsets above were computed for it.
  return header + original_table + translation_table + strings;
}

// The chain follows glibc's gettext for the environments where both read the same locale: those
// whose locale in effect is always installed (C, POSIX, C.UTF-8), since the catalog reads the
// names and gettext the locales that setlocale could load.
TEST_F(CatalogTest, PicksTheLanguageGettextPicks) {
  // The fixture's greetings as gettext catalogs.
  const std::pair<const char*, const char*> greetings[] = {
      {"de_AT", "Servus"}, {"de", "Hallo"}, {"fr", "Bonjour"}};
  // bindtextdomain expects folder, locale, LC_MESSAGES and domain name in this layout. There is no
  // catalog for en: gettext then returns the message itself, Hello, which is also the fixture's
  // English text.
  for (const auto& [locale, greeting] : greetings) {
    const std::filesystem::path folder = scratch_ / "mo" / locale / "LC_MESSAGES";
    std::filesystem::create_directories(folder);
    test::WriteBytes(folder / "inic_test.mo", MoFile(greeting));
  }
  const struct {
    const char* language;  // null: unset
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
  } cases[] = {
      {"de", nullptr, nullptr, "C.UTF-8"},
      {"de", "C.UTF-8", nullptr, nullptr},
      {"de", "C", nullptr, "C.UTF-8"},
      {"de", nullptr, "POSIX", nullptr},
      {"de", nullptr, nullptr, "POSIX"},
      {"", nullptr, nullptr, "C.UTF-8"},
      {nullptr, nullptr, nullptr, "C.UTF-8"},
      {"de_AT.UTF-8@euro:fr", nullptr, nullptr, "C.UTF-8"},
      {"xx_YY:fr_CA.UTF-8:de", nullptr, nullptr, "C.UTF-8"},
      {"de_CH:de_AT", nullptr, nullptr, "C.UTF-8"},
  };
  // Two cases show the order within LANGUAGE: xx_YY:fr_CA.UTF-8:de gives Bonjour, as fr_CA falls
  // back to fr before de is reached, and de_CH:de_AT gives Hallo, as de_CH falls back to de before
  // de_AT has its turn.
  for (const auto& c : cases) {
    const std::string what = std::string("LANGUAGE=") + (c.language ? c.language : "(unset)") +
                             " LC_ALL=" + (c.lc_all ? c.lc_all : "") +
                             " LC_MESSAGES=" + (c.lc_messages ? c.lc_messages : "") +
                             " LANG=" + (c.lang ? c.lang : "");
    // gettext reads the process's locale and caches its answers: each case in a child of its own.
    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      ::close(answers[0]);
      // Null removes the variable, so the child does not inherit a value from the machine running
      // the test.
      const auto put = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
      };
      put("LANGUAGE", c.language);
      put("LC_ALL", c.lc_all);
      put("LC_MESSAGES", c.lc_messages);
      put("LANG", c.lang);
      // Must come after the variables are set and before dgettext: until setlocale is called the
      // program runs in the C locale, where gettext ignores LANGUAGE.
      std::setlocale(LC_ALL, "");
      ::bindtextdomain("inic_test", (scratch_ / "mo").c_str());
      std::string both = ::dgettext("inic_test", "Hello");
      catalog strings;
      both += '|';
      // If the open fails, nothing follows the bar. gettext gives at least Hello, so the
      // comparison in the parent then fails.
      if (strings.open(Pattern(), kel::stg::locales_from_environment(), u"en")) {
        both += strings.get_text("Greeting", "Hello");
      }
      // A short or failed write becomes exit status 1, which the parent checks. The child leaves
      // through _exit so that it neither runs the parent's cleanup, such as the fixture's
      // destructors, nor goes on with the remaining tests.
      const bool sent =
          ::write(answers[1], both.data(), both.size()) == static_cast<ssize_t>(both.size());
      ::_exit(sent ? 0 : 1);
    }
    ::close(answers[1]);
    std::string both;
    char buffer[256];
    // read returns 0 only once no write end is open, which is why the parent closed its own first;
    // otherwise this loop would wait forever.
    for (ssize_t got; (got = ::read(answers[0], buffer, sizeof buffer)) > 0;)
      both.append(buffer, static_cast<std::size_t>(got));
    ::close(answers[0]);
    int status = 0;
    // Waited for after the pipe is drained, so the child cannot hang on a full pipe, and once per
    // case, so no zombies pile up.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    const std::size_t bar = both.find('|');
    ASSERT_NE(bar, std::string::npos) << what;
    // gettext's answer stands before the bar and the catalog's after it.
    EXPECT_EQ(both.substr(bar + 1), both.substr(0, bar)) << what << ": catalog | gettext";
  }
}
#endif

TEST_F(CatalogTest, ManyThreadsReadOneCatalog) {
  catalog strings;
  ASSERT_TRUE(
      strings.open(Pattern(), Locales{u"de_AT", u"de"}, u"en", compiled_view::image_mode::map));
  std::vector<std::thread> threads;
  // One counter per thread, sized before the first thread starts, so no two threads write the same
  // element and the vector never moves under them.
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    // t is copied because the loop changes it while the threads run; the rest is captured by
    // reference and outlives them thanks to the join below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // The comparison binds tighter than the +=, so each wrong answer adds 1. Both lookups pass
        // over de_AT, and OK goes on to the third member, so the threads share every member.
        wrong[t] += strings.get_string("Greeting", "Bye") != u"Auf Wiedersehen";
        wrong[t] += strings.get_string(u"Dialog", u"OK") != u"OK";
      }
    });
  }
  // The counters may be read only after all joins, which also keep the catalog alive until the
  // last lookup is done.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
