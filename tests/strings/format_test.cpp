// catalog::format: directives against arguments, the chain's fallback for a translation that
// does not fit, and the buffer forms.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <inic/stg/catalog.h>
#include <inic/tests/allocation_counter.h>
#include <inic/tests/strings/strings_fixture.h>

namespace {

using kel::stg::catalog;
using kel::stg::format_argument;
using Arguments = std::vector<format_argument>;
using test::Locales;

// What C's snprintf gives, where C defines it.
template <class... Args>
std::string C(const char* format, Args... args) {
  // The first call writes nothing and gives the length; the second is told one byte more, since
  // its NUL lands on the string's own terminator.
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string out(static_cast<std::size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// Builds a Case from one list of arguments, used once for the catalog and once for C, so the
// expectation comes from the C library at run time. It needs at least one argument: an empty list
// would leave a stray comma, which is why cases without arguments are written out.
#define AS_C(format, ...) \
  { format, {__VA_ARGS__}, C(format, __VA_ARGS__) }

struct Case {
  const char* format;
  Arguments args;
  // The formatted text, or in the table of misfits the end of the error message, after the section
  // and key.
  std::string expected;
};

// The value of each case under its own key of a one-member catalog.
class FormatTable : public test::StringsFixture {
 protected:
  void Load(const std::vector<Case>& cases) {
    // With a single member there is no other translation to fall back on, so a misfit has to
    // raise. A case's key is its place in the table: the first is k0.
    test::Member en{"en", {{u"F", {}}}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
      en.sections[0].keys.emplace_back(test::U16("k" + std::to_string(i)),
                                       test::U16(cases[i].format));
    }
    Open({en});
  }
};

TEST_F(FormatTable, PutsTheArgumentsInAsPrintfDoes) {
  const long long wide = -1;
  const std::string owned = "std::string";  // arguments refer to their strings
  const std::vector<Case> cases = {
      AS_C("%d files", 42),
      AS_C("[%5d|%-5d|%05d|%+d|% d|%.3d]", 42, 42, 42, 42, 42, 7),
      AS_C("%i %u %o %x %X %#x %#o", -7, 7u, 8, 255, 255, 255, 8),
      // An int's bits, as printf takes an int.
      AS_C("%u %x", -1, -1),
      AS_C("%hhd %hd %hhu %hu", 300, 70000, 300, 70000),
      AS_C("%ld %lld %zu %jd %td %llu", -5L, LLONG_MIN, std::size_t{9}, std::intmax_t{-3},
           std::ptrdiff_t{4}, ULLONG_MAX),
      AS_C("%x %llx", 255LL, wide),
      AS_C("%c%c|%3c|%-3c|", 'A', 66, 'x', 'y'),
      AS_C("%d", 'a'),
      AS_C("%f %.2f %10.3f|%-10.1e|%E", 3.14159, 2.5, -1.0, 12345.678, 0.5),
      AS_C("%g %g %G %#g %.10g", 100000.0, 1e6, 1e-5, 1.0, 1.0 / 3),
      AS_C("%a %A %.2a", 1.0, 255.5, 1.0),
      AS_C("%lf %F %e", 1.5, 1e300 * 1e300, -0.0),
      AS_C("%.0f %.0f %#.0f", 2.5, 3.5, 1.0),
      AS_C("%s and %s", "this", "that"),
      AS_C("[%6s|%-6s|%.2s|%6.2s]", "abc", "abc", "abc", "abc"),
      AS_C("%2$s %1$s, %1$s", "world", "hello"),
      AS_C("%*d|%-*d|%*d|%.*f", 5, 42, 5, 42, -5, 42, 2, 3.14159),
      AS_C("%d %d", true, false),
      AS_C("%f", 0.25F),
      // Arguments no directive reads.
      AS_C("%s", "used", 42, 1.5),
      {"100%% sure", {}, "100% sure"},
      {"no directive", {7}, "no directive"},
      {"{0} is text, %s is not", {"this"}, "{0} is text, this is not"},
      {"%s, %s and %s", {"UTF-8", u"UTF-16: Grüße", owned}, "UTF-8, UTF-16: Grüße and std::string"},
      {"%s|%s", {static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)}, "|"},
      // Width and precision of a string count characters, not bytes: a cut never splits one.
      {"%.2s|%5s|", {"äöü", "äö"}, "äö|   äö|"},
      // {fmt}'s choices where C has its own.
      {"%+u % x|%.0d", {5u, 5u, 0}, "+5  5|0"},
  };
  Load(cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].format);
    const std::string key = "k" + std::to_string(i);
    EXPECT_EQ(strings_.vformat("F", key, cases[i].args), cases[i].expected);
    char out[256];
    // The size returned is that of the whole text even when it was cut. A case added to this table
    // must therefore give fewer than 256 bytes, or the string built from this size would read past
    // the buffer.
    const std::size_t size = strings_.vformat_to(out, sizeof out, "F", key, cases[i].args);
    EXPECT_EQ(std::string(out, size), cases[i].expected);
  }
  // The variadic forms pack the same arguments.
  EXPECT_EQ(strings_.format("F", "k0", 42), "42 files");
  char out[16];
  // The key k14 is the "%s and %s" case by its place in the table, so a case put in above it
  // changes which text this finds.
  EXPECT_EQ(strings_.format_to(out, sizeof out, "F", "k14", "a", u"b"), 7u);
  EXPECT_STREQ(out, "a and b");
}

// Each row names its fault in the message. Offsets are those of the percent sign, counted from
// zero: "50%" fails at byte 2, and in the last row é takes two bytes and the expanded newline one,
// so the sign is at byte 3.
TEST_F(FormatTable, ADirectiveThatDoesNotFitRaisesForTheSourceLanguage) {
  const std::vector<Case> cases = {
      {"%n", {}, "%n at byte 0, which would write to memory"},
      {"%d files", {"many"}, "a string where %d wants an integer"},
      {"%s", {42}, "an integer where %s wants a string"},
      {"%f", {42}, "an integer where %f wants a floating-point number"},
      {"%d", {1.5}, "a floating-point number where %d wants an integer"},
      {"%c", {u"x"}, "a string where %c wants an integer"},
      {"%s", {'x'}, "a character where %s wants a string"},
      {"%s and %s", {"one"}, "no argument for %s"},
      {"%3$s", {"one", "two"}, "no argument for %3$s"},
      {"%1$s %s", {"one", "two"}, "numbered and unnumbered directives mixed, at %s at byte 5"},
      {"%s %1$s", {"one", "two"}, "numbered and unnumbered directives mixed, at %1$s at byte 3"},
      {"50%", {}, "malformed directive at byte 2"},
      {"abc %y", {}, "malformed directive at byte 4"},
      {"%0$d", {1}, "malformed directive at byte 0"},
      {"%5%", {}, "malformed directive at byte 0"},
      {"%p", {1}, "%p at byte 0 is not supported"},
      {"%S %C", {u"x", 'x'}, "%S at byte 0 is not supported"},
      {"%Lf", {1.0}, "%Lf at byte 0 is not supported"},
      {"%I64d", {1}, "%I64d at byte 0 is not supported"},
      {"%'d", {1000}, "%'d at byte 0 is not supported"},
      {"%ls", {u"x"}, "%ls at byte 0 is not supported"},
      {"%hhf", {1.0}, "%hhf at byte 0 is not supported"},
      {"%lc", {'x'}, "%lc at byte 0 is not supported"},
      {"%1$*d", {5, 1}, "%1$*d at byte 0 is not supported: * in a numbered directive"},
      {"%*d", {"5", 1}, "a string where the * of %*d wants an integer"},
      {"%*d", {5}, "no argument for %*d"},
      {"%.*f", {1.5}, "a floating-point number where the .* of %.*f wants an integer"},
      {"%.*f", {-1, 1.5}, "a negative precision for %.*f"},
      {"%*d", {5000, 1}, "the * of %*d is more than 4096"},
      {"%*d", {LLONG_MAX, 1}, "the * of %*d is more than 4096"},
      {"%99999999999d", {1}, "the width of %99999999999d is more than 4096"},
      {"%.5000f", {1.0}, "the precision of %.5000f is more than 4096"},
      // Counted in the text as formatted: UTF-8, escapes expanded.
      {"é\\n%q", {}, "malformed directive at byte 3"},
  };
  Load(cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].format);
    const std::string key = "k" + std::to_string(i);
    const std::string expected = "cannot format [F] " + key + ": " + cases[i].expected;
    // Caught by hand because the whole message is compared, not just the type.
    try {
      strings_.vformat("F", key, cases[i].args);
      ADD_FAILURE() << "no format_error";
    } catch (const kel::stg::format_error& error) {
      EXPECT_EQ(error.what(), expected);
    }
    char out[8];
    // The buffer form must raise as well, rather than leave a cut or partial text behind.
    EXPECT_THROW(strings_.vformat_to(out, sizeof out, "F", key, cases[i].args),
                 kel::stg::format_error);
  }
}

// A small application: English, translated into German, and Austrian German in part; two
// translations have a directive that does not fit.
class FormatTest : public test::StringsFixture {
 protected:
  void SetUp() override {
    // Lookups try de_AT, then de, then en. Count is the telling key: called with a number and a
    // string, de_AT's %s meets the number and does not fit, de takes both in reverse order by
    // their numbers, and en would take them as they come.
    Open({{"de_AT", {{u"Files", {{u"Count", u"%s Dateien"}, {u"Where", u"In %s"}}}}},
          {"de",
           {{u"Files",
             {{u"Count", u"%2$s: %1$d Dateien"},
              {u"Where", u"In %s"},
              {u"Empty", u""},
              {u"Lines", u"Zeile 1\\nZeile 2: %s"},
              {u"Broken", u"%n"}}}}},
          {"en",
           {{u"Files",
             {{u"Count", u"%d files in %s"},
              {u"Where", u"In %s"},
              {u"Empty", u"Nothing"},
              {u"Lines", u"Line 1\\nLine 2: %s"},
              {u"Blank", u""},
              {u"Broken", u"%s"}}}}}});
    // The handler belongs to the catalog, not to the files it has open: it stays in place when a
    // test opens the catalog again.
    strings_.on_broken_translation(
        [this](const catalog::broken_translation& broken) { reports_.push_back(Text(broken)); });
  }

  // Puts a report into one line for comparison. The locale is UTF-16 and is converted; the other
  // parts are copied as they are.
  static std::string Text(const catalog::broken_translation& broken) {
    return test::U8(broken.locale) + " [" + std::string(broken.section) + "] " +
           std::string(broken.key) + ": " + std::string(broken.why);
  }

  // Kept in the order of arrival, which the tests compare too.
  std::vector<std::string> reports_;
};

TEST_F(FormatTest, ATranslationThatDoesNotFitFallsThroughAndIsReportedOnce) {
  // Later rounds must give the same text as the first but add no report, so three rounds leave two
  // reports, one for each broken value.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(strings_.format("Files", "Count", 3, "docs"), "docs: 3 Dateien");
    // de_AT has no such key, de's %n is refused, and en's %s gives the argument itself.
    EXPECT_EQ(strings_.format("Files", "Broken", "x"), "x");
  }
  EXPECT_EQ(reports_, (std::vector<std::string>{
                          "de_AT [Files] Count: an integer where %s wants a string",
                          "de [Files] Broken: %n at byte 0, which would write to memory"}));
  // The first member that fits answers; a key's other members are not reported.
  EXPECT_EQ(strings_.format("Files", "Where", "Wien"), "In Wien");
  // Once reopened, the catalog reports again.
  ASSERT_TRUE(strings_.open(Pattern(), Locales{u"de_AT", u"de"}, u"en"));
  // Only Count is looked up after reopening, so one report joins the earlier two; Broken would
  // have made it four.
  strings_.format("Files", "Count", 3, "docs");
  EXPECT_EQ(reports_.size(), 3u);
}

TEST_F(FormatTest, FallsThroughEmptyValuesAndExpandsEscapesBeforeTheArguments) {
  // An empty translation counts as not translated: de's value is passed over, and en answers.
  EXPECT_EQ(strings_.format("Files", "Empty"), "Nothing");
  // Here the source language itself is empty, so the result is too. The argument that no directive
  // reads does no harm.
  EXPECT_EQ(strings_.format("Files", "Blank", 1), "");
  // A missing key, a missing section and an empty section name each give an empty text and no
  // exception.
  EXPECT_EQ(strings_.format("Files", "Missing", 1), "");
  EXPECT_EQ(strings_.format("Nowhere", "Count", 1), "");
  EXPECT_EQ(strings_.format("", "Count", 1), "");
  // An argument's backslashes are its own; a %s in an argument is text.
  EXPECT_EQ(strings_.format("Files", "Lines", "C:\\new %s"), "Zeile 1\nZeile 2: C:\\new %s");
  // Filled beforehand, so that the NUL written for a missing key can be seen.
  char out[4] = "xyz";
  EXPECT_EQ(strings_.format_to(out, sizeof out, "Files", "Missing"), 0u);
  EXPECT_STREQ(out, "");
  // Missing or empty values are not broken ones, and none of the lookups above may report.
  EXPECT_TRUE(reports_.empty());
}

TEST_F(FormatTest, AHandlerMayLookStringsUpItself) {
  // Takes the place of the handler from SetUp. It calls back into the catalog that is reporting,
  // so a lock held across the call that these lookups need as well would hang the test.
  strings_.on_broken_translation([this](const catalog::broken_translation& broken) {
    reports_.push_back(strings_.format("Files", "Where", std::string(broken.key)));
    // Looks up the very value being reported. It must already count as reported, or this call
    // would enter the handler again without end.
    strings_.format("Files", "Broken", "again");
  });
  EXPECT_EQ(strings_.format("Files", "Broken", "x"), "x");
  EXPECT_EQ(reports_, std::vector<std::string>{"In Broken"});
}

TEST_F(FormatTest, WritesIntoABufferAsSnprintfDoes) {
  // Replaces the catalog that SetUp opened with one whose texts have characters of two and three
  // bytes.
  Open({{"en",
         {{u"T",
           {{u"Mixed", u"Grüße, %s! %d €"},
            {u"Padded", u"%-300s|%s"},
            {u"Long", std::u16string(3000, u'ü') + u"%s"}}}}}});
  const std::string whole = "Grüße, 日本! 7 €";
  // The text is 22 bytes long, so the sizes run from no room at all to 23, the first that holds it
  // with its NUL.
  for (std::size_t size = 0; size <= whole.size() + 1; ++size) {
    SCOPED_TRACE(size);
    char out[64];
    std::fill(std::begin(out), std::end(out), '#');
    // As with snprintf, the return value is the length of the whole text, however little of it
    // fits.
    EXPECT_EQ(strings_.format_to(out, size, "T", "Mixed", u"日本", 7), whole.size());
    if (size == 0) {
      // With no room not even the NUL may be written.
      EXPECT_EQ(out[0], '#');
      continue;
    }
    // At most size - 1 bytes, cut where a sequence starts, then a NUL.
    std::size_t cut = std::min(size - 1, whole.size());
    // Steps back while the first byte left out continues a sequence. For size 4 there is room for
    // three bytes, which would split the ü at offsets 2 and 3, so the cut moves to 2 and leaves
    // "Gr".
    while (cut > 0 && cut < whole.size() &&
           (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    EXPECT_EQ(std::string(out), whole.substr(0, cut));
    // The byte just behind the given room must keep its filler.
    EXPECT_EQ(out[size], '#');
  }
  // A cut in what {fmt} writes in pieces beyond the buffer's room, and text beyond the stack's.
  char out[310];
  // Padding to 300, the bar and two bytes for ü make 303, which fits in 310.
  EXPECT_EQ(strings_.format_to(out, sizeof out, "T", "Padded", "a", "ü"), 303u);
  EXPECT_EQ(std::string(out), "a" + std::string(299, ' ') + "|ü");
  // One byte short of room for the NUL: 302 bytes would end in half an ü, so the text stops after
  // the bar while the length stays 303.
  EXPECT_EQ(strings_.format_to(out, 303, "T", "Padded", "a", "ü"), 303u);
  EXPECT_EQ(std::string(out), "a" + std::string(299, ' ') + "|");
  std::string umlauts;
  for (int i = 0; i < 3000; ++i) umlauts += "ü";
  EXPECT_EQ(strings_.format("T", "Long", "!"), umlauts + "!");
  // 3000 characters of two bytes and the mark make 6001. Of the 309 bytes that fit, 308 are kept,
  // since 309 would split a character.
  EXPECT_EQ(strings_.format_to(out, sizeof out, "T", "Long", "!"), 6001u);
  EXPECT_EQ(std::string(out), umlauts.substr(0, 308));
}

TEST_F(FormatTest, TheBufferFormsAllocateNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "allocations are counted on POSIX only";
#else
  char out[64];
  // The report of de_AT's Count is made once, and may allocate; the lookups after it do not.
  strings_.format_to(out, sizeof out, "Files", "Count", 3, u"Dokumente");
  // Stops the test if the report has not been made by now, as its allocations would otherwise fall
  // into the counted part.
  ASSERT_EQ(reports_.size(), 1u);
  const test::AllocationScope scope;
  // A string_view gives the expected length without allocating; a std::string here could add to
  // the count.
  EXPECT_EQ(strings_.format_to(out, sizeof out, "Files", "Count", 3, u"Dokumente"),
            std::string_view("Dokumente: 3 Dateien").size());
  // The count also covers a text that is cut and a key that is not found.
  strings_.format_to(out, 8, "Files", "Lines", "cut short");
  strings_.format_to(out, sizeof out, "Files", "Missing", 1.5);
  EXPECT_EQ(scope.made(), 0u);
#endif
}

TEST_F(FormatTest, ManyArgumentsAndLongStrings) {
  std::u16string value;
  std::string expected;
  Arguments args;
  const std::u16string long_text(3000, u'ß');
  for (int i = 0; i < 20; ++i) {
    // Twenty numbers and a string of 6000 bytes in UTF-8 make 21 arguments, to go past whatever
    // room is set aside for a usual call.
    value += u"%d,";
    expected += std::to_string(i) + ",";
    args.emplace_back(i);
  }
  value += u"%s";
  expected += test::U8(long_text);
  // The argument refers to the string, so long_text has to live until vformat has returned.
  args.emplace_back(long_text);
  Open({{"en", {{u"T", {{u"Many", value}}}}}});
  EXPECT_EQ(strings_.vformat("T", "Many", args), expected);
}

TEST(ConcurrentStrings, ABrokenTranslationIsReportedOnceFromManyThreads) {
  test::CatalogFiles fixture;
  fixture.Open({{"de", {{u"S", {{u"K", u"%d"}, {u"Good", u"Gut: %s"}}}}},
                {"en", {{u"S", {{u"K", u"%s"}, {u"Good", u"Good: %s"}}}}}});
  // The handler may run on whichever thread meets the broken value first, so the counter is
  // atomic.
  std::atomic<int> reports{0};
  fixture.strings_.on_broken_translation([&](const catalog::broken_translation&) { ++reports; });
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      char out[32];
      for (int i = 0; i < 300; ++i) {
        // Eight threads make 2400 such lookups. Each must fall through from de's %d to en's %s,
        // whether or not its thread is the one that reports. Mismatches are added up here and
        // checked once after the threads end.
        wrong += fixture.strings_.format("S", "K", "x") != "x";
        fixture.strings_.format_to(out, sizeof out, "S", "Good", "ja");
        wrong += std::string_view(out) != "Gut: ja";
      }
    });
  }
  // Both counters are final only when the threads have ended, and the catalog and the buffers'
  // owners must outlive them.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(reports, 1);
}

}  // namespace
