// Plural rules against ICU's own answers, and catalog::plural's walk through the chain.
#include <inic/strings/plural_rules.h>

#include <gtest/gtest.h>
#include <unicode/uenum.h>
#include <unicode/upluralrules.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <inic/stg/catalog.h>
#include <inic/tests/allocation_counter.h>
#include <inic/tests/strings/strings_fixture.h>

namespace {

using kel::stg::catalog;
using kel::stg::plural_categories;
using kel::stg::plural_category;
using kel::stg::plural_rules;

plural_categories Set(std::initializer_list<plural_category> categories) {
  plural_categories set;
  for (const plural_category category : categories) set.insert(category);
  return set;
}

// ICU asked directly, the way every ICU program does.
class IcuRules {
 public:
  // Members initialise in declaration order, so status_ already holds U_ZERO_ERROR when
  // uplrules_open gets its address. With rules_ declared first, ICU would read an unset status.
  explicit IcuRules(const char* locale) : rules_(uplrules_open(locale, &status_)) {}
  ~IcuRules() { uplrules_close(rules_); }
  IcuRules(const IcuRules&) = delete;
  IcuRules& operator=(const IcuRules&) = delete;

  std::string Select(double n) {
    UChar keyword[32];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length = uplrules_select(rules_, n, keyword, 32, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return std::string(keyword, keyword + length);
  }
  std::vector<std::string> Keywords() {
    std::vector<std::string> keywords;
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* list = uplrules_getKeywords(rules_, &status);
    std::int32_t length = 0;
    // uenum_next returns null at the end of the list, and a name it returns may be overwritten by
    // the next call, so each is copied at once.
    while (const char* keyword = uenum_next(list, &length, &status)) {
      keywords.emplace_back(keyword, static_cast<std::size_t>(length));
    }
    uenum_close(list);
    return keywords;
  }
  bool ok() const { return U_SUCCESS(status_) && rules_ != nullptr; }

 private:
  UErrorCode status_ = U_ZERO_ERROR;
  UPluralRules* rules_;
};

TEST(PluralRules, AgreeWithIcuForEachLanguage) {
  for (const char* locale : {"en", "de", "fr", "pl", "ru", "cs", "ar", "ja"}) {
    SCOPED_TRACE(locale);
    IcuRules icu(locale);
    ASSERT_TRUE(icu.ok());
    const plural_rules rules(locale);
    plural_categories keywords;
    for (const std::string& keyword : icu.Keywords()) {
      const auto category = kel::stg::plural_category_named(keyword);
      ASSERT_TRUE(category) << keyword;
      keywords.insert(*category);
    }
    EXPECT_EQ(rules.categories(), keywords);
    // From 0 to 200 the last two digits run through all their values twice, which separates rules
    // on n itself from rules on its remainder: English takes one for 1 but not for 101. The
    // million is there for French, whose "many" no smaller count in this list reaches.
    std::vector<std::int64_t> counts{1000000};
    for (std::int64_t n = 0; n <= 200; ++n) counts.push_back(n);
    for (const std::int64_t n : counts) {
      EXPECT_EQ(kel::stg::name_of(rules.select(n)), icu.Select(static_cast<double>(n))) << n;
    }
  }
}

TEST(PluralRules, RequireWhatSomeCountUpToAThousandTakes) {
  using enum plural_category;
  EXPECT_EQ(plural_rules("de").required(), Set({one, other}));
  // No whole number takes Polish "other", which is for fractions, yet it is required: it is the
  // form used when a more exact one is missing.
  EXPECT_EQ(plural_rules("pl").required(), Set({one, few, many, other}));
  EXPECT_EQ(plural_rules("ja").required(), Set({other}));
  // French "many" is for millions: the language has it, a message need not.
  EXPECT_FALSE(plural_rules("fr").required().contains(many));
  EXPECT_TRUE(plural_rules("fr").categories().contains(many));
  // The catalog's names of locales, codeset and modifier dropped.
  EXPECT_EQ(plural_rules("pl_PL.UTF-8").required(), Set({one, few, many, other}));
  EXPECT_EQ(plural_rules("sr_RS@latin").categories(), plural_rules("sr").categories());
}

// Polish with every form, Czech without "many", Japanese without the message, German and the
// English source.
class PluralTest : public test::StringsFixture {
 protected:
  // Writes all five files once. The chain opened here is not the one the tests use: they reopen
  // the catalog over the same files with the members they name.
  void SetUp() override {
    Open({{"ja", {{u"M", {{u"Other", u"ほか"}}}}},
          {"pl",
           {{u"M",
             {{u"Files[one]", u"%d plik"},
              {u"Files[few]", u"%d pliki"},
              {u"Files[many]", u"%d plików"},
              {u"Files[other]", u"%d pliku"},
              {u"Broken[one]", u"%s plik"},
              {u"Broken[other]", u"%d pliku"}}}}},
          {"cs", {{u"M", {{u"Files[one]", u"%d soubor"}, {u"Files[other]", u"%d souborů"}}}}},
          {"de",
           {{u"M",
             {{u"Files[one]", u"eine Datei"},
              {u"Files[other]", u"%d Dateien"},
              {u"Days[one]", u""},
              {u"Days[other]", u"%d Tage"}}}}},
          {"en",
           {{u"M",
             {{u"Files[one]", u"%d file"},
              {u"Files[other]", u"%d files"},
              {u"Days[one]", u"a day"},
              {u"Days[other]", u"%d days"},
              {u"Broken[one]", u"%d thing"},
              {u"Broken[other]", u"%s things"},
              {u"Blank[other]", u""}}}}}});
    // Registered after the first open, and it must survive the later ones: the report expected for
    // Broken comes from a chain that In opened afterwards.
    strings_.on_broken_translation([this](const catalog::broken_translation& broken) {
      reports_.push_back(test::U8(broken.locale) + " " + std::string(broken.key) + ": " +
                         std::string(broken.why));
    });
  }

  // n goes in twice, first to pick the form and then as the argument its %d prints. The open is
  // checked with EXPECT because gtest's ASSERT macros return void and cannot stand in a function
  // that returns a string.
  std::string In(const test::Locales& locales, const char* name, std::int64_t n) {
    EXPECT_TRUE(strings_.open(Pattern(), locales, u"en"));
    return strings_.plural("M", name, n, n);
  }

  std::vector<std::string> reports_;
};

TEST_F(PluralTest, EachMemberPicksTheFormByItsOwnRules) {
  const struct {
    test::Locales locales;
    const char* name;
    // Polish takes few when the last digit is 2 to 4, unless the last two are 12 to 14: 22 gives
    // "pliki" but 12 gives "plików". The sign plays no part, so -3 goes the way of 3.
    std::int64_t n;
    std::string expected;
  } cases[] = {
      // Japanese has no Files: the next member picks again by its own rules.
      {{u"ja", u"pl"}, "Files", 1, "1 plik"},
      {{u"ja", u"pl"}, "Files", 3, "3 pliki"},
      {{u"ja", u"pl"}, "Files", 22, "22 pliki"},
      {{u"ja", u"pl"}, "Files", 5, "5 plików"},
      {{u"ja", u"pl"}, "Files", 12, "12 plików"},
      {{u"ja", u"pl"}, "Files", 0, "0 plików"},
      {{u"ja", u"pl"}, "Files", 1000000, "1000000 plików"},
      {{u"ja", u"pl"}, "Files", -3, "-3 pliki"},
      // Czech "few" is missing: its [other] answers.
      {{u"cs"}, "Files", 3, "3 souborů"},
      {{u"cs"}, "Files", 1, "1 soubor"},
      {{u"de"}, "Files", 1, "eine Datei"},
      {{u"de"}, "Files", 2, "2 Dateien"},
      {{u"de"}, "Files", 300, "300 Dateien"},
      // An empty form is missing too, in a translation.
      {{u"de"}, "Days", 1, "1 Tage"},
      {{}, "Days", 1, "a day"},
      {{u"de"}, "Blank", 1, ""},
      {{u"pl", u"de"}, "Nothing", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test::U8(c.locales.empty() ? u"en" : c.locales.front()) + " " + c.name + " " +
                 std::to_string(c.n));
    // In leaves the case's chain open, and plural_to below answers from that same chain, so the
    // two must stay in this order.
    EXPECT_EQ(In(c.locales, c.name, c.n), c.expected);
    char out[64];
    const std::size_t size = strings_.plural_to(out, sizeof out, "M", c.name, c.n, c.n);
    EXPECT_EQ(std::string(out, size), c.expected);
  }
  // A missing message, a missing form and an empty one are ordinary gaps, so none of the cases
  // above counts as broken.
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PluralTest, ABrokenFormFallsThroughAndIsReportedByItsKey) {
  // 1 picks the Polish [one], whose %s refuses an integer. The next member is asked then, not the
  // usable Polish [other], so the answer is English.
  EXPECT_EQ(In({u"pl"}, "Broken", 1), "1 thing");
  // 5 picks "many", which Polish lacks for this message, so its [other] answers and the broken
  // [one] plays no part.
  EXPECT_EQ(In({u"pl"}, "Broken", 5), "5 pliku");
  EXPECT_EQ(reports_,
            std::vector<std::string>{"pl Broken[one]: an integer where %s wants a string"});
  try {
    // 2 picks the English [other], which is broken as well. Nothing stands behind the source
    // language, so the failure is thrown.
    In({}, "Broken", 2);
    ADD_FAILURE() << "no format_error";
  } catch (const kel::stg::format_error& error) {
    EXPECT_STREQ(error.what(),
                 "cannot format [M] Broken[other]: an integer where %s wants a string");
  }
}

TEST_F(PluralTest, PicksWithoutAllocatingOnceTheRulesAreOpen) {
#ifdef _WIN32
  GTEST_SKIP() << "allocations are counted on POSIX only";
#else
  ASSERT_TRUE(strings_.open(Pattern(), test::Locales{u"pl"}, u"en"));
  char out[64];
  // A warm-up outside the measured part: whatever the first use of the Polish rules allocates is
  // spent here.
  for (const std::int64_t n : {1, 2, 5, 1000})
    strings_.plural_to(out, sizeof out, "M", "Files", n, n);
  const test::AllocationScope scope;
  for (const std::int64_t n : {1, 2, 5}) strings_.plural_to(out, sizeof out, "M", "Files", n, n);
  EXPECT_EQ(scope.made(), 0u);
#endif
}

TEST(ConcurrentStrings, PluralsFromManyThreads) {
  test::CatalogFiles files;
  files.Open({{"pl",
               {{u"M",
                 {{u"Files[one]", u"%d plik"},
                  {u"Files[few]", u"%d pliki"},
                  {u"Files[many]", u"%d plików"},
                  {u"Broken[other]", u"%s"}}}}},
              {"en",
               {{u"M",
                 {{u"Files[one]", u"%d file"},
                  {u"Files[other]", u"%d files"},
                  {u"Broken[other]", u"%d"}}}}}});
  std::atomic<int> reports{0};
  files.strings_.on_broken_translation([&](const catalog::broken_translation&) { ++reports; });
  const plural_rules polish("pl");
  // Builds the answer from the rules alone. The last branch needs no check for "other", since
  // Polish whole numbers never take it, which is also why the file above can leave Files[other]
  // out.
  const auto expected = [&](std::int64_t n) {
    const plural_category category = polish.select(n);
    return std::to_string(n) + (category == plural_category::one   ? " plik"
                                : category == plural_category::few ? " pliki"
                                                                   : " plików");
  };
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it while the thread runs. The rest can be
    // captured by reference since the threads are joined before those objects go.
    threads.emplace_back([&, t] {
      for (std::int64_t n = t; n < 600; ++n) {
        wrong += files.strings_.plural("M", "Files", n, n) != expected(n);
        wrong += files.strings_.plural("M", "Broken", n, n) != std::to_string(n);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  // The eight threads make 4772 Broken calls between them (600 for the first down to 593 for the
  // last), yet the broken form is reported once.
  EXPECT_EQ(reports, 1);
}

}  // namespace
