// inic-check run as a user runs it: every finding in every encoding it can be written in, the
// reference comparison, and compiled files cut short at every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>
#include <inic/tools/plural_sets.h>
#include <inic/tools/reference_check.h>
#include <inic/tools/text_check.h>

namespace {

// Runs inic-check as a child process on small files written to a scratch directory and compares
// its status and both output streams with exact text. Expected findings mostly spell the file's
// name as F, which ForFile replaces, and the fixture's Run does the writing, the run and the
// checks common to its callers. Tables of cases drive most tests; one test takes its verdicts from
// msgfmt. The later tests call the checking functions directly, to compare the checked document
// with the one CRaIniFile loads, and a check or comparison on one thread with the same on several.
test::ProcessResult Check(const test::ScratchDir& dir, const std::vector<std::string>& arguments,
                          std::vector<std::string> environment = {"LC_ALL=C.UTF-8"}) {
  // The scratch directory is where the tool runs, so tests name files without a path and findings
  // print them the same way. The default locale is UTF-8, which decides how a file without a byte
  // order mark is read.
  return test::RunProcess(INIC_CHECK_EXECUTABLE, arguments, dir.path(),
                          {.environment = std::move(environment)});
}

// Tells whether a text can also be written without a byte order mark and still mean the same; an
// empty text counts as ASCII.
bool IsAscii(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass as less than 0x80, so
    // it is compared as unsigned.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The output with F standing for the file's name.
std::string ForFile(std::string expected, const std::string& name) {
  // Built into a second string because the name is longer than the one letter it replaces, and its
  // own letters must not be looked at again.
  std::string out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // An F counts as the name only at the start of a line. In "F:2:1: warning: plural set 'Files'"
    // the first F is replaced and the one of Files stays. No expected line may therefore begin
    // with a word in F.
    if (expected[i] == 'F' && (i == 0 || expected[i - 1] == '\n')) {
      out += name;
    } else {
      out += expected[i];
    }
  }
  return test::Lines(out);
}

// One INI text and the findings it must give, the same whichever encoding the test writes it in.
struct TextCase {
  const char* name;
  const char* text;  // UTF-8; the test writes it as UTF-16LE, UTF-8 and (when it can) ASCII
  // The whole of standard error, notes included, with F for the file's name, so one finding too
  // many fails as surely as one missing.
  const char* expected;
};

const TextCase kTextCases[] = {
    {"keys before the first section", "k=v\n[s]\n",
     "F:1:1: warning: key 'k' comes before the first section header; it is dropped "
     "[-Wkeys-before-section]\n"},
    {"a line that is no header or key line", "[s]\r\njunk\r\n",
     "F:2:1: warning: line is neither a section header nor a key line; it is ignored "
     "[-Wignored-line]\n"},
    {"text after a header", "[s] tail\n",
     "F:1:5: warning: text after the section header is ignored [-Wignored-line]\n"},
    {"an unclosed header", "[a]\r[b\rk=v\r",
     "F:2:1: warning: section header without its closing ']' is ignored; the keys below it go "
     "to section 'a' [-Wunclosed-header]\n"},
    {"an unclosed header before any section", "[b\nk=v\n",
     "F:1:1: warning: section header without its closing ']' is ignored; the keys below it are "
     "dropped (no section before it) [-Wunclosed-header]\n"
     "F:2:1: warning: key 'k' comes before the first section header; it is dropped "
     "[-Wkeys-before-section]\n"
     "F: warning: file yields no sections; inic compiles it to an empty document "
     "[-Wno-sections]\n"},
    {"an indented header", "[a]\n  [b]\nk=v\n",
     "F:2:3: warning: indented section header is not a header and is ignored; the keys below it "
     "go to section 'a' [-Windented-header]\n"},
    {"a comment line with =", "[a]\n; Translator: check = later\n#plain comment\n",
     "F:2:1: warning: comment line holds '=', so it is the key '; Translator: check' in section "
     "'a' [-Wcomment-key]\n"},
    {"a key given twice", "[a]\nk=1\nx=0\n k = 2\n",
     "F:4:2: warning: key 'k' given again in section 'a'; this value wins, the first place is "
     "kept [-Wduplicate-key]\n"
     "F:2:1: note: first given here\n"},
    {"a section given twice", "[a]\n[b]\n[a]\n",
     "F:3:1: warning: section 'a' given again; its keys are added to the first one, whose place "
     "is kept [-Wduplicate-section]\n"
     "F:1:1: note: first given here\n"},
    {"a tab at the end of a key", "[a]\nEdit\t=x\n",
     "F:2:5: warning: key 'Edit\\t' ends with a tab, which loading does not trim "
     "[-Wuntrimmed-space]\n"},
    {"columns count characters", "[Ä]\nÄ€𝄞\t=x\n",
     "F:2:4: warning: key 'Ä€𝄞\\t' ends with a tab, which loading does not trim "
     "[-Wuntrimmed-space]\n"},
    {"a no-break space before a value", "[a]\nk= \xC2\xA0v\n",
     "F:2:4: warning: the value of key 'k' begins with a no-break space (U+00A0), which loading "
     "does not trim [-Wuntrimmed-space]\n"},
    {"an empty section name", "[]\nk=v\n",
     "F:1:1: warning: section header with an empty name [-Wempty-section-name]\n"},
    {"no sections", ";only a comment\n",
     "F: warning: file yields no sections; inic compiles it to an empty document "
     "[-Wno-sections]\n"},
};

// GoogleTest makes a new fixture object for each test, so a test starts with its own directory,
// while the runs inside one test share it.
class CheckTool : public ::testing::Test {
 protected:
  // Runs inic-check on bytes written as name; returns its findings, with the status expected.
  std::string Run(const std::string& name, const std::string& bytes, int status = 0,
                  std::vector<std::string> options = {}) {
    // A file of the same name from an earlier run is replaced, so a test can call Run again and
    // again with one name.
    test::WriteBytes(dir_ / name, bytes);
    // The name goes last, after options that may take a value of their own such as --reference.
    // The vector is a copy, so the caller's list stays as it was.
    options.push_back(name);
    const test::ProcessResult result = Check(dir_, options);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the output
    // is returned even after a wrong status, and the caller's comparison then shows what was
    // printed.
    EXPECT_EQ(result.status, status) << name << ": " << result.err;
    // Findings belong to standard error, so whatever lands on standard output is a mistake in the
    // tests that go through here.
    EXPECT_EQ(result.out, "");
    return result.err;
  }

  // Files stay here for the later runs of the same test; a reference written once serves several
  // calls of Run.
  test::ScratchDir dir_;
};

// Writes each row as marked UTF-16LE and marked UTF-8, where the mark settles the encoding, and
// expects one text from both. Status 0 is expected as well, since these findings are warnings.
TEST_F(CheckTool, ReportsEveryFindingInEveryEncoding) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    const std::u16string text = test::U16(c.text);
    EXPECT_EQ(Run("utf16.ini", "\xFF\xFE" + test::Utf16LeBytes(text)),
              ForFile(c.expected, "utf16.ini"));
    EXPECT_EQ(Run("utf8.ini", "\xEF\xBB\xBF" + std::string(c.text)),
              ForFile(c.expected, "utf8.ini"));
    // Without a mark the bytes are read in the locale's codeset, so only texts that hold nothing
    // beyond ASCII are written bare.
    if (IsAscii(c.text)) {
      EXPECT_EQ(Run("ascii.ini", c.text), ForFile(c.expected, "ascii.ini"));
    }
  }
}

// Bytes that cannot be decoded are reported where their replacement stands, so the columns after
// it go on by one. In "k=" followed by F0 F0 98 the first F0 is one replacement at column 3, and
// F0 98, a sequence cut short, is the next at column 4. A file taken for another encoding gets a
// single finding for the whole file.
TEST_F(CheckTool, ReportsBytesTheDecodingReplacedAndFilesInTheWrongEncoding) {
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because several inputs hold zero bytes. Those rows
    // pass the length themselves: the big-endian one is a mark of 2 bytes and 9 units of 2, so 20.
    // After a change to such a literal its length must be counted again.
    std::string bytes;
    const char* expected;
    bool utf8_locale = false;  // read without a mark in the UTF-8 locale of the run
  } const cases[] = {
      {"latin-1 in UTF-8", "[a]\nk=caf\xE9 cr\xE8me\n",
       "F:2:6: warning: invalid UTF-8 byte 0xE9 replaced by U+FFFD [-Winvalid-bytes]\n"
       "F:2:10: warning: invalid UTF-8 byte 0xE8 replaced by U+FFFD [-Winvalid-bytes]\n",
       true},
      {"a cut sequence after a mark", "\xEF\xBB\xBF[a]\nk=\xE2\x82 \xEF\xBF\xBD\n",
       "F:2:3: warning: invalid UTF-8 bytes 0xE2 0x82 replaced by U+FFFD [-Winvalid-bytes]\n"},
      {"a lead byte before the same lead byte", "\xEF\xBB\xBF[a]\nk=\xF0\xF0\x98x\n",
       "F:2:3: warning: invalid UTF-8 byte 0xF0 replaced by U+FFFD [-Winvalid-bytes]\n"
       "F:2:4: warning: invalid UTF-8 bytes 0xF0 0x98 replaced by U+FFFD [-Winvalid-bytes]\n"},
      {"an unpaired surrogate", "\xFF\xFE" + test::Utf16LeBytes(u"[a]\nk=\xD800x\n"),
       "F:2:3: warning: unpaired surrogate U+D800 in UTF-16LE text, kept as it is "
       "[-Winvalid-bytes]\n"},
      {"an odd last byte", "\xFF\xFE" + test::Utf16LeBytes(u"[a]\n") + "x",
       "F: warning: odd number of bytes in UTF-16LE text; the last byte is ignored "
       "[-Winvalid-bytes]\n"},
      // A file read in the wrong encoding gets one finding, whatever its lines become.
      {"UTF-16LE without a mark",
       test::Utf16LeBytes(u"[a]\r\nkey=value\r\n[b]\r\nx\r\n;c\r\n[d\r\n"),
       "F: warning: file looks like UTF-16LE without a byte order mark; inic reads a file "
       "without a mark in the locale's codeset [-Wencoding]\n"},
      {"a big-endian mark", std::string("\xFE\xFF\0[\0a\0]\0\n\0x\0\n\0[\0b\0\n", 20),
       "F: warning: file begins with a UTF-16BE byte order mark, which inic does not recognise; "
       "it is read in the locale's codeset [-Wencoding]\n"},
      {"a UTF-32 mark", std::string("\xFF\xFE\0\0[\0\0\0a\0\0\0]\0\0\0", 16),
       "F: warning: file begins with a UTF-32LE byte order mark; inic reads it as UTF-16LE, "
       "every other unit a line end [-Wencoding]\n"},
      {"binary data that begins as text",
       std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0", 28),
       "F: warning: file looks like binary data, not text [-Wencoding]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Such a row has no mark, so its meaning hangs on LC_ALL choosing UTF-8. Where the platform
    // has no such choice the row is passed over and the others still run.
    if (c.utf8_locale && !test::kPlatform.locale_codeset) continue;
    EXPECT_EQ(Run("f.ini", c.bytes), ForFile(c.expected, "f.ini"));
  }
}

// A run of invalid bytes gives a finding on every unit, whose columns pass from one to two to
// three to four digits, and a line can be longer than what the output holds before it is written.
TEST_F(CheckTool, PrintsEveryFindingOfLongRunsAndLongLines) {
  // Builds the expected line for one replaced byte. The first letter of kind, "warning" or
  // "error", decides whether the option at the end reads -Winvalid-bytes or -Werror=invalid-bytes.
  const auto invalid = [](std::uint32_t line, std::uint32_t column, const char* byte,
                          const char* kind) {
    return "F:" + std::to_string(line) + ":" + std::to_string(column) + ": " + kind +
           ": invalid UTF-8 byte " + byte + " replaced by U+FFFD [-W" +
           (kind[0] == 'e' ? "error=" : "") + "invalid-bytes]\n";
  };
  // The text "k=" fills columns 1 and 2, so the 1200 bytes 0xFF stand at columns 3 to 1202, 0xFE
  // at 1203 and two more 0xFF at 1204 and 1205. The byte named in the finding has to change there
  // and change back. The second k adds a finding of another kind between two runs of invalid
  // bytes.
  const std::string run =
      "\xEF\xBB\xBF[s]\nk=" + std::string(1200, '\xFF') + "\xFE\xFF\xFF\n" + "k=\xFF\xFF\n";
  for (const char* kind : {"warning", "error"}) {
    SCOPED_TRACE(kind);
    std::string expected;
    for (std::uint32_t column = 3; column < 1203; ++column) {
      expected += invalid(2, column, "0xFF", kind);
    }
    expected += invalid(2, 1203, "0xFE", kind) + invalid(2, 1204, "0xFF", kind) +
                invalid(2, 1205, "0xFF", kind) +
                "F:3:1: warning: key 'k' given again in section 's'; this value wins, the first "
                "place is kept [-Wduplicate-key]\n"
                "F:2:1: note: first given here\n" +
                invalid(3, 3, "0xFF", kind) + invalid(3, 4, "0xFF", kind);
    // One finding raised to an error is enough for status 1; with warnings alone the status is 0.
    const bool error = kind[0] == 'e';
    EXPECT_EQ(
        Run("run.ini", run, error ? 1 : 0,
            error ? std::vector<std::string>{"-Werror=invalid-bytes"} : std::vector<std::string>{}),
        ForFile(expected, "run.ini"));
  }

  // The key is quoted in three findings, so each of those lines is over 70000 characters long. The
  // tab is at column 70001 and is part of the key, since loading does not trim it, which is why
  // the duplicate is reported with the tab in its name.
  const std::string key(70000, 'k');
  EXPECT_EQ(
      Run("long.ini", "[s]\n" + key + "\t=1\n" + key + "\t=2\n"),
      ForFile("F:2:70001: warning: key '" + key +
                  "\\t' ends with a tab, which loading does not trim [-Wuntrimmed-space]\n"
                  "F:3:1: warning: key '" +
                  key +
                  "\\t' given again in section 's'; this value wins, the first place is kept "
                  "[-Wduplicate-key]\n"
                  "F:2:1: note: first given here\n"
                  "F:3:70001: warning: key '" +
                  key + "\\t' ends with a tab, which loading does not trim [-Wuntrimmed-space]\n",
              "long.ini"));
}

// Keys and sections given again line after line, the same ones and others between, each with its
// own place, names and note, as a warning or as an error.
TEST_F(CheckTool, FindingsGivenOnEveryLineKeepTheirOwnPlacesAndNames) {
  const std::string text = "[a]\nk=1\nk=2\nk=3\nj=1\nj=2\nk=4\n[b]\nk=1\nk=2\n[a]\n[b]\n[a]\n";
  for (const bool error : {false, true}) {
    SCOPED_TRACE(error ? "as errors" : "as warnings");
    // The word before the message and the option behind it change together when -Werror is given;
    // the notes are called notes either way.
    const std::string kind = error ? "error" : "warning";
    const std::string flag = error ? " [-Werror=" : " [-W";
    const auto key = [&](int line, const char* name, const char* section, int first) {
      return "F:" + std::to_string(line) + ":1: " + kind + ": key '" + name +
             "' given again in section '" + section +
             "'; this value wins, the first place is kept" + flag +
             "duplicate-key]\nF:" + std::to_string(first) + ":1: note: first given here\n";
    };
    const auto section = [&](int line, const char* name, int first) {
      return "F:" + std::to_string(line) + ":1: " + kind + ": section '" + name +
             "' given again; its keys are added to the first one, whose place is kept" + flag +
             "duplicate-section]\nF:" + std::to_string(first) + ":1: note: first given here\n";
    };
    const std::string expected = key(3, "k", "a", 2) + key(4, "k", "a", 2) + key(6, "j", "a", 5) +
                                 key(7, "k", "a", 2) + key(10, "k", "b", 9) + section(11, "a", 1) +
                                 section(12, "b", 8) + section(13, "a", 1);
    EXPECT_EQ(Run("f.ini", text, error ? 1 : 0,
                  error ? std::vector<std::string>{"-Werror"} : std::vector<std::string>{}),
              ForFile(expected, "f.ini"));
  }
}

TEST_F(CheckTool, SaysWhenUtf8WithoutAMarkIsReadInAnotherCodeset) {
  // The test turns on which codeset the environment selects, so it has no meaning where the
  // platform offers no such choice.
  SKIP_UNLESS_PLATFORM_HAS(locale_codeset);
  // A Latin-1 locale of our own, so the test needs no locale installed system-wide.
  const std::filesystem::path locales = dir_ / "locales";
  std::filesystem::create_directory(locales);
  // The path is in single quotes for the shell, and what localedef prints is dropped, since its
  // exit status alone decides whether the test goes on.
  const std::string command = "localedef -i de_DE -f ISO-8859-1 '" +
                              (locales / "de_DE.ISO-8859-1").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE.ISO-8859-1";
  // LOCPATH makes the C library look for locales in the scratch directory, and LC_ALL then selects
  // the one built there.
  const std::vector<std::string> latin1 = {"LOCPATH=" + locales.string(),
                                           "LC_ALL=de_DE.ISO-8859-1"};
  // The finding needs three things together: no mark, bytes beyond ASCII that form valid UTF-8,
  // and a codeset other than UTF-8. The other rows each take one away. "Gr\xFC\xDF" is not valid
  // UTF-8, plain ASCII reads alike in both codesets, and a mark or a UTF-8 locale leaves no doubt.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> environment;
    const char* expected;
  } const cases[] = {
      {"UTF-8 in a Latin-1 locale", "[a]\nk=Gr\xC3\xBC\xC3\x9F dich\n", latin1,
       "f.ini: warning: file is valid UTF-8 read as ISO-8859-1; add a byte order mark "
       "[-Wencoding]\n"},
      {"Latin-1 in a Latin-1 locale", "[a]\nk=Gr\xFC\xDF dich\n", latin1, ""},
      {"ASCII in a Latin-1 locale", "[a]\nk=hello\n", latin1, ""},
      {"UTF-8 with a mark", "\xEF\xBB\xBF[a]\nk=Gr\xC3\xBC\xC3\x9F dich\n", latin1, ""},
      {"UTF-8 in a UTF-8 locale", "[a]\nk=Gr\xC3\xBC\xC3\x9F dich\n", {"LC_ALL=C.UTF-8"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir_ / "f.ini", c.bytes);
    // Check is called directly because the environment differs from row to row, while Run keeps to
    // the default one.
    const test::ProcessResult result = Check(dir_, {"f.ini"}, c.environment);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, test::Lines(c.expected));
    EXPECT_EQ(result.out, "");
  }
}

// The clean file has CR LF line ends, a comment without '=', an empty line, and spaces around a
// key and its value, none of which is worth a finding.
TEST_F(CheckTool, CleanFileGivesNothingAndOptionsChooseWhatIsAnError) {
  EXPECT_EQ(Run("clean.ini", "[a]\r\nk=v\r\n;comment\r\n\r\n[b]\r\nx = y \r\n"), "");
  // Holds two findings of different kinds, a key given twice and an empty section name, so that
  // options for one can be seen to leave the other alone.
  const std::string twice = "[a]\nk=1\nk=2\n[]\n";
  // With both kinds turned off nothing is printed and the status is 0.
  EXPECT_EQ(Run("f.ini", twice, 0, {"-Wno-duplicate-key", "-Wno-empty-section-name"}), "");
  // Naming one warning in -Werror= raises that one alone: the empty section name is still printed
  // as a warning, and the one error makes the status 1.
  EXPECT_EQ(Run("f.ini", twice, 1, {"-Werror=duplicate-key"}),
            test::Lines(
                "f.ini:3:1: error: key 'k' given again in section 'a'; this value wins, the first "
                "place is kept [-Werror=duplicate-key]\n"
                "f.ini:2:1: note: first given here\n"
                "f.ini:4:1: warning: section header with an empty name [-Wempty-section-name]\n"));
  // Quiet mode drops the text but not the verdict: the errors still give status 1.
  EXPECT_EQ(Run("f.ini", twice, 1, {"-Werror", "--quiet"}), "");
  // An exception to -Werror holds on either side of it, and -Werror=NAME undoes it.
  EXPECT_EQ(Run("f.ini", twice, 0,
                {"-q", "-Wno-error=duplicate-key", "-Werror", "-Wno-empty-section-name"}),
            "");
  // The empty section name is turned off here because -Werror would otherwise make an error of it,
  // and status 0 could not show that the exception for duplicate-key holds.
  EXPECT_EQ(Run("f.ini", twice, 0,
                {"-q", "-Werror", "-Wno-error=duplicate-key", "-Wno-empty-section-name"}),
            "");
  EXPECT_EQ(Run("f.ini", twice, 1,
                {"-q", "-Werror", "-Wno-error=duplicate-key", "-Werror=duplicate-key"}),
            "");
}

TEST_F(CheckTool, UsageErrorsAndUnreadableFilesGiveStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    const char* err;
  } const cases[] = {
      {{}, "inic-check: no file to check\nTry 'inic-check --help'.\n"},
      {{"-Wno-such-thing", "x.ini"},
       "inic-check: unknown warning option '-Wno-such-thing'\nTry 'inic-check --help'.\n"},
      {{"--frobnicate", "x.ini"},
       "inic-check: unknown option '--frobnicate'\nTry 'inic-check --help'.\n"},
      {{"--statistics", "x.ini"},
       "inic-check: --statistics needs --reference\nTry 'inic-check --help'.\n"},
      {{"--previous-reference", "old.ini", "x.ini"},
       "inic-check: --previous-reference needs --reference\nTry 'inic-check --help'.\n"},
      {{"--locale", "pl", "x.ini"},
       "inic-check: --locale needs --reference\nTry 'inic-check --help'.\n"},
      {{"--reference", "en.ini", "--locale=polish", "x.ini"},
       "inic-check: --locale wants a locale such as pl or de_AT, not 'polish'\n"
       "Try 'inic-check --help'.\n"},
      {{"--format", "c-format", "x.ini"},
       "inic-check: --format needs --reference\nTry 'inic-check --help'.\n"},
      {{"--reference", "en.ini", "--format=java-format", "x.ini"},
       "inic-check: --format wants c-format, python-brace-format or qt-format, not "
       "'java-format'\nTry 'inic-check --help'.\n"},
      {{"--reference", "en.ini", "x.ini", "--format"},
       "inic-check: --format needs a language\nTry 'inic-check --help'.\n"},
      {{"missing.ini"}, "inic-check: cannot read missing.ini: No such file or directory\n"},
      {{"."}, "inic-check: cannot read .: Is a directory\n"},
  };
  for (const Case& c : cases) {
    const test::ProcessResult result = Check(dir_, c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, test::Lines(c.err));
    EXPECT_EQ(result.out, "");
  }
  // Help that was asked for is no error: it goes to standard output with status 0, unlike the
  // pointer to it after a usage error.
  const test::ProcessResult help = Check(dir_, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: inic-check [OPTION]... FILE..."), std::string::npos);
}

// The order of the findings is part of what is tested: missing sections first, then for a section
// its missing keys, reported at its header, then its keys in the order of the translation, with an
// extra key at its own line.
TEST_F(CheckTool, ComparesATranslationWithItsReference) {
  test::WriteBytes(dir_ / "en.ini",
                   "[Main]\nTitle=%s has %d files\nCount={0} of {1}\nHelp=a\\nb\nQuit=Quit\n"
                   "[Gone]\nx=1\n");
  // Count is changed in order only, {1} before {0}, and gives no finding because braces name their
  // argument. Title swaps %s and %d, which take arguments by position, so its first argument would
  // be read as another type. Help loses the written \n of its source.
  EXPECT_EQ(
      Run("de.ini", "[Main]\nTitle=%d Dateien hat %s\nCount={1} von {0}\nHelp=a b\nExtra=1\n", 0,
          {"--reference", "en.ini"}),
      test::Lines(
          "de.ini: warning: section 'Gone' of en.ini:6 is missing [-Wmissing-section]\n"
          "de.ini:1:1: warning: key 'Quit' of en.ini:5 is missing from section 'Main' "
          "[-Wmissing-key]\n"
          "de.ini:2:1: warning: placeholders of key 'Title' are '%d %s', in en.ini:2 '%s %d': "
          "it reads argument 1 as another type [-Wplaceholders]\n"
          "de.ini:4:1: warning: key 'Help' has 0 \\n, en.ini:4 has 1 [-Wnewlines]\n"
          "de.ini:5:1: warning: key 'Extra' of section 'Main' is not in en.ini [-Wextra-key]\n"));
}

TEST_F(CheckTool, ComparesEachValueWithItsSource) {
  struct Case {
    const char* name;
    const char* source;  // the value in the reference; the translation's follows
    const char* value;
    const char* expected;  // the finding at de.ini:2:1, without its file and place; "" for none
    // Some warnings are off unless asked for. Those rows come in pairs, the same values once
    // without the option and no finding, and once with it and the finding.
    std::vector<std::string> options = {};
  } const cases[] = {
      {"printf directives swapped", "%s has %d", "%d hat %s",
       "warning: placeholders of key 'k' are '%d %s', in en.ini:2 '%s %d': it reads "
       "argument 1 as another type [-Wplaceholders]"},
      {"printf directives kept", "%s has %d", "%s hat %d", ""},
      {"positions reordered", "%1$s has %2$d", "%2$d hat %1$s", ""},
      {"another position", "%1$s", "%2$s",
       "warning: placeholders of key 'k' are '%2$s', in en.ini:2 '%1$s': it is no "
       "c-format string: it skips argument 1 [-Wplaceholders]"},
      {"another length", "%ld files", "%d Dateien",
       "warning: placeholders of key 'k' are '%d', in en.ini:2 '%ld': it reads argument 1 "
       "as another type [-Wplaceholders]"},
      {"another conversion", "%d files", "%s Dateien",
       "warning: placeholders of key 'k' are '%s', in en.ini:2 '%d': it reads argument 1 "
       "as another type [-Wplaceholders]"},
      {"a space flag makes a directive", "100%% sure", "100% sicher",
       "warning: placeholders of key 'k' are '% s', in en.ini:2 none: the number of "
       "arguments differs: 1, the source 0 [-Wplaceholders]"},
      {"a literal percent kept", "100%% sure", "100%% sicher", ""},
      {"a directive after a number", "%d%% done", "%d% fertig",
       "warning: placeholders of key 'k' are '%d % f', in en.ini:2 '%d': the number of "
       "arguments differs: 2, the source 1 [-Wplaceholders]"},
      {"plain text is no format", "100% done", "100% fertig", ""},
      {"a backslash escapes no percent", "Dir: \\%s", "Ordner:",
       "warning: placeholders of key 'k' are none, in en.ini:2 '%s': the number of "
       "arguments differs: 0, the source 1 [-Wplaceholders]"},
      {"a backslash before a kept percent", "Dir: \\%s", "Ordner: \\%s", ""},
      {"braces reordered", "{0} of {1}", "{1} von {0}", ""},
      {"braces dropped", "{0} of {1}", "{0}",
       "warning: placeholders of key 'k' are '{0}', in en.ini:2 '{0} {1}': it lacks "
       "argument '1' [-Wplaceholders]"},
      {"another width", "%-10s|", "%10s|", ""},
      {"another width, asked for",
       "%-10s|",
       "%10s|",
       "warning: flags, width, precision or conversion of the placeholders of key 'k' differ: "
       "'%10s', in en.ini:2 '%-10s' [-Wplaceholder-format]",
       {"-Wplaceholder-format"}},
      {"a newline dropped", "a\\nb", "a b",
       "warning: key 'k' has 0 \\n, en.ini:2 has 1 [-Wnewlines]"},
      {"an escaped backslash before n", "a\\\\nb", "a\\nb", ""},
      {"an empty value", "Text", "",
       "warning: key 'k' has an empty value; en.ini:2 has text [-Wempty-value]"},
      {"empty on both sides", "", "", "", {"-Wuntranslated"}},
      {"the source's value", "OK", "OK", ""},
      {"the source's value, asked for",
       "OK",
       "OK",
       "warning: key 'k' has the same value as en.ini:2 [-Wuntranslated]",
       {"-Wuntranslated"}},
      {"an accelerator dropped", "&Open", "Offnen",
       "warning: key 'k' has 0 & accelerator markers, en.ini:2 has 1 [-Waccelerator]"},
      {"an accelerator moved", "&Open",
       "\xC3\x96"
       "&ffnen",
       ""},
      {"a literal ampersand", "Tom && Jerry", "Tom und Jerry", ""},
      {"a trailing ampersand", "Save &", "Sichern", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir_ / "en.ini", std::string("[s]\nk=") + c.source + "\n");
    std::vector<std::string> options = c.options;
    // Run adds the file's name after these, so the command line ends in "--reference en.ini
    // de.ini".
    options.insert(options.end(), {"--reference", "en.ini"});
    // An empty expectation means no output at all, so the place is put in front only where there
    // is a finding to follow it.
    const std::string expected =
        *c.expected == '\0' ? "" : std::string("de.ini:2:1: ") + c.expected;
    // Marked, so that no codeset in effect (Windows' code page 1252 among them) reads it otherwise.
    EXPECT_EQ(Run("de.ini", std::string("\xEF\xBB\xBF[s]\nk=") + c.value + "\n", 0, options),
              test::Lines(expected.empty() ? "" : expected + "\n"));
  }
}

// msgfmt -c as the oracle: a generated table of source and translation pairs per format
// language, written as one PO file with the language's flag and as one pair of INI files (a key
// per pair); inic-check must find a placeholder mistake in exactly the pairs msgfmt rejects.
struct FormatPair {
  std::string source;
  std::string translation;
};

// Turns a directive into its numbered form: "%ld" with 2 becomes "%2$ld". The first character is
// dropped unseen, so the directive must begin with '%'.
std::string Numbered(const std::string& directive, int n) {
  return "%" + std::to_string(n) + "$" + directive.substr(1);
}

// Pairs for the C format: 36 single directives against each other make 1296, and the longer
// sentences and special sources follow. Whether a pair is right is not written down here; msgfmt
// decides it.
std::vector<FormatPair> CFormatPairs() {
  // Covers length modifiers, conversions, flags, widths and precisions. Those with a star take a
  // further argument each for the star, so "%*.*f" takes three where "%f" takes one.
  const std::vector<std::string> singles = {
      "%d",  "%i",  "%u",  "%x", "%o",  "%ld",  "%lu", "%lld", "%qd",  "%hd", "%hhd", "%zu",
      "%zx", "%jd", "%td", "%s", "%ls", "%S",   "%c",  "%lc",  "%C",   "%p",  "%f",   "%e",
      "%g",  "%Lf", "%lf", "%n", "%5d", "%-5d", "%'d", "%#x",  "%.2f", "%*d", "%.*f", "%*.*f"};
  std::vector<FormatPair> pairs;
  // Each directive for each: the types gettext tells apart, and those it does not.
  for (const auto& a : singles) {
    // Both orders of a pair are made, and each directive with itself. The words around it differ,
    // so the two texts are never the same string.
    for (const auto& b : singles) pairs.push_back({"A " + a + " a", "B " + b + " b"});
  }
  // Two directives with different types, where a swap is a mistake, and one pair of equal types,
  // "%d" and "%d", where a swap changes nothing.
  const std::vector<std::pair<std::string, std::string>> twos = {
      {"%s", "%d"}, {"%d", "%d"}, {"%s", "%lu"}, {"%f", "%s"}, {"%c", "%x"}};
  for (const auto& [a, b] : twos) {
    const std::string source = a + " has " + b;
    // The numbers are those of the source's arguments, so with "%s has %d" the translation "%2$d
    // hat %1$s" reads each argument as the type it has.
    const std::string n1 = Numbered(a, 1);
    const std::string n2 = Numbered(b, 2);
    for (const std::string& translation : {
             a + " hat " + b,                                          // kept
             b + " hat " + a,                                          // swapped without numbers
             n2 + " hat " + n1,                                        // reordered with numbers
             n1 + " hat " + n2,                                        // numbered in order
             n1 + " hat " + b,                                         // numbered and not, mixed
             a + " hat",                                               // the last dropped
             b + " hat",                                               // the first dropped
             n2 + " hat",                                              // only the second, by number
             n1 + " " + n1 + " hat " + n2,                             // one used twice
             a + " hat " + b + " " + b,                                // one too many
             a + " hat " + b + " 100%%",                               // a literal percent
             a + " hat " + b + " 100%",                                // a percent at the end
             a + " hat " + b + " 5% mehr",                             // a space flag and %m
             a + " hat " + b + " %m",                                  // %m takes nothing
             a + " hat " + b + " %y",                                  // no conversion
             "%0$" + a.substr(1) + " hat " + b,                        // argument 0
             n1 + " hat %3$d",                                         // argument 2 skipped
             Numbered(a, 1) + " " + Numbered("%p", 1) + " hat " + n2,  // two types for one
         }) {
      pairs.push_back({source, translation});
    }
  }
  // Width and precision arguments, numbered or not.
  for (const char* translation :
       {"[%d]", "[%d %d]", "[%*d]", "[%2$*1$d]", "[%1$*2$d]", "[%*s]", "[%ld %d]", "[%.*d]"}) {
    // The source "[%*d]" takes two integers, the width and then the value. So "[%d %d]" takes the
    // same arguments, and "[%2$*1$d]" names them by number, while "[%d]" takes one too few.
    pairs.push_back({"[%*d]", translation});
  }
  // Here the star is a precision: an integer comes first and then a floating-point number, as in
  // "%d %f". The form "%2$.*1$f" takes the same two by number.
  for (const char* translation : {"%f", "%d %f", "%.*f", "%2$.*1$f", "%*f", "%.*e"}) {
    pairs.push_back({"%.*f", translation});
  }
  // Sources that gettext cannot read hold no translation to anything.
  pairs.push_back({"%d %1$s", "x"});
  // Argument 2 is skipped, so its type cannot be known.
  pairs.push_back({"%1$s %3$s", "%1$s"});
  // One argument is asked for as two types.
  pairs.push_back({"%1$d %1$s", "%d"});
  // A source that can be read after all: "%%" takes no argument, so the pair comes down to %d
  // against %s.
  pairs.push_back({"100%% %d", "100%% %s"});
  return pairs;
}

// Six fields in two places make 36 sources, with 12 translations each, and two sources of their
// own at the end. Where both places hold the same field, dropping one still leaves that field
// named, so the same kind of change can be right for one source and wrong for another.
std::vector<FormatPair> PythonBracePairs() {
  std::vector<FormatPair> pairs;
  const std::vector<std::string> fields = {"{0}", "{1}", "{name}", "{0.size}", "{1[2]}", "{0:>5}"};
  for (const auto& a : fields) {
    for (const auto& b : fields) {
      const std::string source = "A " + a + " and " + b;
      for (const std::string& translation : {
               "B " + a + " und " + b,        // kept
               "B " + b + " und " + a,        // reordered
               "B " + a,                      // the last dropped
               "B " + b,                      // the first dropped
               "B " + a + " " + a + " " + b,  // one twice
               "B " + a + " " + b + " {2}",   // one more
               "B " + a + " " + b + " {{}}",  // literal braces
               "B " + a + " " + b + " }",     // a lone closing brace
               "B " + a + " " + b + " {",     // an open field
               "B " + a + " " + b + " {}",    // an automatic number, which gettext does not read
               "B {{" + a + "}} " + b,        // a field turned literal
               "B " + a + " {nam} " + b,      // another name
           }) {
        pairs.push_back({source, translation});
      }
    }
  }
  // A source with automatic numbers and, after it, one with a conversion, neither of which is
  // among the fields combined above.
  pairs.push_back({"{} of {}", "{}"});
  pairs.push_back({"{0!r}", "{0}"});
  return pairs;
}

// Eight sources with 75 translations each: one without a marker, the source twice, the source with
// a percent at its end, the 8 markers alone and their 64 combinations. Some sources skip numbers
// ("%1 %10") or put two markers side by side ("%1%2").
std::vector<FormatPair> QtPairs() {
  std::vector<FormatPair> pairs;
  const std::vector<std::string> sources = {"%1",     "%1 %2",  "%1 of %2 in %3", "%L1 %2",
                                            "%1 %10", "%2 %99", "%1%2",           "100%% %1"};
  const std::vector<std::string> markers = {"%1", "%2", "%3", "%L1", "%L2", "%10", "%99", "%0"};
  for (const auto& source : sources) {
    pairs.push_back({source, "nothing"});
    pairs.push_back({source, source + " " + source});
    // The last percent has no digit after it, so this tests that it is not taken for a marker.
    pairs.push_back({source, source + " 100%"});
    for (const auto& a : markers) {
      pairs.push_back({source, "B " + a});
      // Covers a marker with itself and both orders of two different ones.
      for (const auto& b : markers) pairs.push_back({source, "B " + b + " / " + a});
    }
  }
  return pairs;
}

// The PO string of text: quotes and backslashes escaped.
std::string PoString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // The text a"b\c becomes "a\"b\\c". Line breaks are not escaped, so the text must hold none,
    // as is so for the pairs above.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// Looks through the directories of PATH in order and gives the first path at which the program
// exists, or an empty string, which the caller takes as a reason to skip.
std::string OnPath(const std::string& program) {
#ifdef _WIN32
  // The Windows build's tests run without gettext.
  static_cast<void>(program);
  return {};
#else
  const char* path = std::getenv("PATH");
  // A null pointer cannot be made into a string, so an unset PATH is handled as an empty one and
  // nothing is found.
  std::string rest = path == nullptr ? "" : path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a colon the position is npos and substr gives the whole rest, the last directory. An
    // empty entry yields the bare program name, which is looked up in the current directory.
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / program;
    if (std::filesystem::exists(candidate)) return candidate.string();
    // Goes on behind the colon: "/a:/b" leaves "/b", and then nothing, which ends the loop.
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return {};
#endif
}

// The line numbers that FILE:LINE: lines of out name.
std::set<int> LinesNamed(const std::string& out, const std::string& file) {
  // A set, because one line of a file can have several findings, and the caller asks only whether
  // it has one.
  std::set<int> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    // A last line without a line end gives npos, which is cut to the size so that the line is
    // still read.
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    // The number begins behind the name and its colon, and atoi stops at the next colon: "t.po:12:
    // ..." gives 12. A finding about the whole file has no number and gives 0, which is the number
    // of no line.
    if (line.starts_with(file + ":")) lines.insert(std::atoi(line.c_str() + file.size() + 1));
    at = end + 1;
  }
  return lines;
}

// Each pair goes into both files at a line that can be worked out from its index, so the line
// numbers the two tools print can be compared pair by pair. One mismatch in that counting would
// shift the verdicts against each other.
TEST_F(CheckTool, JudgesPlaceholdersAsMsgfmtDoes) {
  const std::string msgfmt = OnPath("msgfmt");
  if (msgfmt.empty()) GTEST_SKIP() << "msgfmt (gettext) is not installed";
  const struct {
    const char* flag;
    std::vector<FormatPair> pairs;
  } languages[] = {{"c-format", CFormatPairs()},
                   {"python-brace-format", PythonBracePairs()},
                   {"qt-format", QtPairs()}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.flag);
    std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    int poLine = 2;
    std::string source = "[s]\n";
    std::string translation = "\xEF\xBB\xBF[s]\n";
    std::vector<int> msgstrLines;
    for (std::size_t i = 0; i < language.pairs.size(); ++i) {
      const FormatPair& pair = language.pairs[i];
      // An entry is five lines: an empty one, the flag, msgctxt, msgid and msgstr. The index as
      // context keeps entries apart whose msgid is the same, which msgfmt would otherwise reject
      // as duplicates whatever their placeholders.
      po += "\n#, " + std::string(language.flag) + "\nmsgctxt \"" + std::to_string(i) +
            "\"\nmsgid " + PoString(pair.source) + "\nmsgstr " + PoString(pair.translation) + "\n";
      poLine += 5;
      msgstrLines.push_back(poLine);
      source += "k" + std::to_string(i) + "=" + pair.source + "\n";
      translation += "k" + std::to_string(i) + "=" + pair.translation + "\n";
    }
    test::WriteBytes(dir_ / "t.po", po);
    test::WriteBytes(dir_ / "en.ini", source);
    test::WriteBytes(dir_ / "de.ini", translation);
    // The option -c turns the format checks on, and the C locale keeps the messages untranslated.
    // The status is not looked at, since rejected entries are what the run is for.
    const test::ProcessResult gettext = test::RunProcess(
        msgfmt, {"-c", "-o", "t.mo", "t.po"}, dir_.path(), {.environment = {"LC_ALL=C"}});
    const std::set<int> rejected = LinesNamed(gettext.err, "t.po");
    // Only the language under test is checked, and the warnings about newlines and accelerator
    // markers are off, because LinesNamed sees line numbers and not the kind of finding: a source
    // with an & or \n difference would count as a placeholder mistake.
    const test::ProcessResult ours =
        Check(dir_, {"--format", language.flag, "-Wno-newlines", "-Wno-accelerator", "--reference",
                     "en.ini", "de.ini"});
    const std::set<int> found = LinesNamed(ours.err, "de.ini");
    // Both sides reject some pairs and take others, or the files were not read as meant.
    EXPECT_FALSE(rejected.empty()) << gettext.err;
    // Together with the check before it this rules out a run that proves nothing, such as one
    // where msgfmt refused the file as a whole.
    EXPECT_LT(rejected.size(), language.pairs.size()) << gettext.err;
    for (std::size_t i = 0; i < language.pairs.size(); ++i) {
      const bool gettextRejects = rejected.count(msgstrLines[i]) != 0;
      // The 2 turns the index into the line of de.ini that holds the key.
      const bool weFind = found.count(static_cast<int>(i) + 2) != 0;
      EXPECT_EQ(weFind, gettextRejects)
          << "'" << language.pairs[i].source << "' -> '" << language.pairs[i].translation << "'";
    }
  }
}

TEST_F(CheckTool, CountsWhatATranslationHolds) {
  test::WriteBytes(dir_ / "en.ini",
                   "[Main]\nOpen=Open\nOK=OK\nQuit=Quit\nHelp=Help\nEmpty=\n[Gone]\nx=1\n");
  // The literal is split after \x96 because a hexadecimal escape takes in as many hex digits as
  // follow, and the f of ffnen is one.
  test::WriteBytes(dir_ / "de.ini",
                   "[Main]\nOpen=\xC3\x96"
                   "ffnen\nOK=OK\nQuit=\nEmpty=\nMore=1\n[New]\ny=2\n");
  // The option -q leaves the counts printed and drops the findings. The reference is also given as
  // a file to check: against itself its six keys have the source's own value, so they count as
  // untranslated.
  const test::ProcessResult result =
      Check(dir_, {"--statistics", "-q", "--reference", "en.ini", "de.ini", "en.ini"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // Help and x are missing, More and y extra; an empty value where the source is empty too is
  // the source's own.
  EXPECT_EQ(result.err, test::Lines("de.ini: 1 translated, 2 untranslated, 1 empty, 2 missing, 2 "
                                    "extra, 0 changed\n"
                                    "en.ini: 0 translated, 6 untranslated, 0 empty, 0 missing, 0 "
                                    "extra, 0 changed\n"));
}

// Diagnostics on standard error, as compilers print them, in the order they are made: a file's
// findings, its counts, then what is said of the next file; standard output stays empty.
TEST_F(CheckTool, PrintsFindingsAndCountsOnStandardErrorInOrder) {
  test::WriteBytes(dir_ / "en.ini", "[s]\na=A\nb=B\n");
  test::WriteBytes(dir_ / "de.ini", "[s]\na=1\n");
  test::WriteBytes(dir_ / "fr.ini", "[s]\na=1\nb=\n");
  // The unreadable file stands between two good ones, to show that the files after it are still
  // checked and that its message keeps its place between theirs.
  const test::ProcessResult result =
      Check(dir_, {"--statistics", "--reference", "en.ini", "de.ini", "missing.ini", "fr.ini"});
  // The unreadable file alone raises the status to 2; the findings of the others are warnings.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            test::Lines("de.ini:1:1: warning: key 'b' of en.ini:3 is missing from section 's' "
                        "[-Wmissing-key]\n"
                        "de.ini: 1 translated, 0 untranslated, 0 empty, 1 missing, 0 extra, 0 "
                        "changed\n"
                        "inic-check: cannot read missing.ini: No such file or directory\n"
                        "fr.ini:3:1: warning: key 'b' has an empty value; en.ini:3 has text "
                        "[-Wempty-value]\n"
                        "fr.ini: 1 translated, 0 untranslated, 1 empty, 0 missing, 0 extra, 0 "
                        "changed\n"));
}

// A changed source is reported for a key found in all three files whose value differs between the
// old and the new reference. A key the translation lacks is reported as missing instead, although
// its source changed too. The key gone would be an extra one, which the option turns off.
TEST_F(CheckTool, ReportsTheKeysWhoseSourceChanged) {
  test::WriteBytes(dir_ / "old.ini", "[s]\nsame=Open\nchanged=Quit\ngone=x\nlost=a\n");
  test::WriteBytes(dir_ / "en.ini", "[s]\nsame=Open\nchanged=Exit\nnew=New\nlost=b\n");
  // new was not in old.ini, gone is no longer in en.ini, lost is not in the translation.
  EXPECT_EQ(Run("de.ini",
                "\xEF\xBB\xBF[s]\nsame=\xC3\x96"
                "ffnen\nnew=Neu\nchanged=Beenden\ngone=y\n",
                0, {"--reference", "en.ini", "--previous-reference", "old.ini", "-Wno-extra-key"}),
            test::Lines("de.ini:1:1: warning: key 'lost' of en.ini:5 is missing from section 's' "
                        "[-Wmissing-key]\n"
                        "de.ini:4:1: warning: the source of key 'changed' changed from old.ini:3 "
                        "to en.ini:3; review its translation [-Wsource-changed]\n"));
}

// tests/data/translation: 32 keys, with de.ini's planted mistakes and gettext's correct
// variants marked in its comments, in one run: the numbered reordering of Count, Size's %i and
// Id's %x are what msgfmt -c takes too, and Page's dropped %2 is found under --format qt-format.
TEST_F(CheckTool, FindsThePlantedMistakesOfATranslation) {
  // The files are copied so that the tool can be given bare names, and the findings then do not
  // depend on where the sources lie.
  const std::filesystem::path fixture =
      std::filesystem::path(INIC_SOURCE_DIR) / "tests" / "data" / "translation";
  for (const char* name : {"en.ini", "en_previous.ini", "de.ini"}) {
    std::filesystem::copy_file(fixture / name, dir_ / name);
  }
  // The expected output is kept in pieces because the two long runs below share most of it and
  // differ in two places: the brace finding for Copied and the Qt finding for Page.
  const std::string placeholders =
      "de.ini:22:1: warning: placeholders of key 'Progress' are '%d', in en.ini:17 '%*d': the "
      "number of arguments differs: 1, the source 2 [-Wplaceholders]\n"
      "de.ini:24:1: warning: placeholders of key 'Copied' are '{0}', in en.ini:18 '{0} {1}': it "
      "lacks argument '1' [-Wplaceholders]\n"
      "de.ini:26:1: warning: placeholders of key 'Name' are '%d', in en.ini:19 '%s': it reads "
      "argument 1 as another type [-Wplaceholders]\n";
  const std::string rest =
      "de.ini:29:1: warning: the source of key 'Modified' changed from en_previous.ini:21 "
      "to en.ini:21; review its translation [-Wsource-changed]\n"
      "de.ini:32:1: warning: key 'Replace' of en.ini:33 is missing from section 'Dialog' "
      "[-Wmissing-key]\n"
      "de.ini:36:1: warning: key 'Yes' has 0 & accelerator markers, en.ini:27 has 1 "
      "[-Waccelerator]\n";
  // Expected only when qt-format is asked for. Its line, 42, lies between those of the two pieces
  // that follow, which is why they are separate.
  const std::string page =
      "de.ini:42:1: warning: placeholders of key 'Page' are '%1', in en.ini:31 '%1 %2': it lacks "
      "argument %2 [-Wplaceholders]\n";
  const std::string end =
      "de.ini:40:1: warning: key 'Close' has an empty value; en.ini:30 has text "
      "[-Wempty-value]\n";
  const std::string zoom =
      "de.ini:45:1: warning: key 'Zoom' of section 'Dialog' is not in en.ini [-Wextra-key]\n";
  // What comes before the placeholders: the missing section, which has no line of its own in
  // de.ini, and the first finding with a line.
  const std::string head =
      "de.ini: warning: section 'Print' of en.ini:41 is missing [-Wmissing-section]\n"
      "de.ini:11:1: warning: key 'Welcome' has 0 \\n, en.ini:10 has 1 [-Wnewlines]\n";
  const test::ProcessResult result =
      Check(dir_, {"--statistics", "--reference", "en.ini", "--previous-reference",
                   "en_previous.ini", "de.ini"});
  EXPECT_EQ(result.status, 0);
  // Findings, then statistics, on standard error, as msgfmt prints them.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            test::Lines(head + placeholders + rest + end + zoom +
                        "de.ini: 26 translated, 2 untranslated, 1 empty, 3 missing, 1 extra, 0 "
                        "changed\n"));
  // An explicit list is the languages checked: Qt's among them, and no other's by default.
  const test::ProcessResult qt =
      Check(dir_, {"--format", "c-format", "--format=qt-format", "--reference", "en.ini",
                   "--previous-reference", "en_previous.ini", "de.ini"});
  EXPECT_EQ(qt.err, test::Lines(head + placeholders.substr(0, placeholders.find("de.ini:24")) +
                                placeholders.substr(placeholders.find("de.ini:26")) + rest + end +
                                page + zoom));
  // What gettext takes and inic-check still tells when asked: %u shown as %x.
  const test::ProcessResult format =
      Check(dir_, {"-Wplaceholder-format", "--reference", "en.ini", "de.ini"});
  // One finding is looked for inside the output, since the others of this file are printed as
  // well.
  EXPECT_NE(format.err.find("de.ini:20:1: warning: flags, width, precision or conversion of the "
                            "placeholders of key 'Id' differ: '%x', in en.ini:16 '%u' "
                            "[-Wplaceholder-format]"),
            std::string::npos);
}

// inic-update marks a key whose source changed by the line before it; the check counts and names
// such keys until the line is removed, in any file and with or without a reference.
TEST_F(CheckTool, CountsAndNamesTheKeysMarkedChanged) {
  test::WriteBytes(dir_ / "en.ini", "[s]\na=A\nb=B\nc=C\nd=D\ne=E\n[t]\nf=F\n");
  // Only the exact line right before a key's line marks it: not one with a space, not one with a
  // comment between, not one before a key that is given again later; a CR LF ends one line.
  const std::string de =
      "[s]\r\n;inic-changed\r\na=1\r\n; inic-changed\r\nb=2\r\n;inic-changed\r\n;note\r\nc=3\r\n"
      ";inic-changed\r\nd=4\r\nd=5\r\n;inic-changed\r\n  e = 6\r\n[t]\r\n;inic-changed\r\nf=\r\n";
  // The finding is at the key's own line and column, not at the marker's: e stands at column 3
  // behind two spaces. The markers for b, c and d do not count, by the rules given above: for d
  // the first line is marked, but the value comes from the second.
  EXPECT_EQ(Run("de.ini", de, 0, {"-Wno-empty-value", "-Wno-duplicate-key"}),
            test::Lines("de.ini:3:1: warning: the source of key 'a' changed, as the ;inic-changed "
                        "line before it says; review its translation, then remove that line "
                        "[-Wsource-changed]\n"
                        "de.ini:13:3: warning: the source of key 'e' changed, as the ;inic-changed "
                        "line before it says; review its translation, then remove that line "
                        "[-Wsource-changed]\n"
                        "de.ini:16:1: warning: the source of key 'f' changed, as the ;inic-changed "
                        "line before it says; review its translation, then remove that line "
                        "[-Wsource-changed]\n"));
  // The warning is off here and the three keys are still counted as changed. The count is separate
  // from the others: a and e are also among the translated, and f is the empty one.
  const test::ProcessResult counted =
      Check(dir_, {"--statistics", "-Wno-source-changed", "-Wno-duplicate-key", "--reference",
                   "en.ini", "de.ini"});
  EXPECT_EQ(counted.status, 0);
  EXPECT_EQ(counted.out, "");
  EXPECT_EQ(counted.err, test::Lines("de.ini:16:1: warning: key 'f' has an empty value; en.ini:8 "
                                     "has text [-Wempty-value]\n"
                                     "de.ini: 5 translated, 0 untranslated, 1 empty, 0 missing, 0 "
                                     "extra, 3 changed\n"));
  // With -q the marked keys print nothing, but as errors they still decide the status.
  EXPECT_EQ(Run("de.ini", de, 1, {"-q", "-Werror=source-changed"}), "");
}

// A finding in a compiled file is given by the byte at which its record begins instead of line and
// column, both for the file checked and for the reference it names.
TEST_F(CheckTool, ComparesCompiledFilesOnEitherSide) {
  test::WriteBytes(dir_ / "en.ini", "[Main]\nTitle=%s has %d files\nQuit=Quit\n");
  test::WriteBytes(
      dir_ / "en.bin",
      test::Compiled({{u"Main", {{u"Title", u"%s has %d files"}, {u"Quit", u"Quit"}}}}));
  const std::string de = "[Main]\nTitle=%d Dateien hat %s\nExtra=1\n";
  // The value of Title is two units longer here than in en.bin, 17 against 15, so its record is 56
  // bytes and Extra begins at 36 + 56 = 92.
  test::WriteBytes(
      dir_ / "de.bin",
      test::Compiled({{u"Main", {{u"Title", u"%d Dateien hat %s"}, {u"Extra", u"1"}}}}));
  // Main's record is 32 bytes, so Title's begins at 36; in en.bin Title's is 52 bytes.
  EXPECT_EQ(Run("de.ini", de, 0, {"--reference", "en.bin"}),
            test::Lines("de.ini:1:1: warning: key 'Quit' of en.bin at byte 88 is missing from "
                        "section 'Main' [-Wmissing-key]\n"
                        "de.ini:2:1: warning: placeholders of key 'Title' are '%d %s', in en.bin "
                        "at byte 36 '%s %d': it reads argument 1 as another type [-Wplaceholders]\n"
                        "de.ini:3:1: warning: key 'Extra' of section 'Main' is not in en.bin "
                        "[-Wextra-key]\n"));
  // A key missing from a section is reported at the section's record, which begins at byte 4,
  // right after the count of sections; this matches the header line used for INI text.
  EXPECT_EQ(Run("de.bin", test::ReadBytes(dir_ / "de.bin"), 0, {"--reference", "en.ini"}),
            test::Lines("de.bin: warning: at byte 4: key 'Quit' of en.ini:3 is missing from "
                        "section 'Main' [-Wmissing-key]\n"
                        "de.bin: warning: at byte 36: placeholders of key 'Title' are '%d %s', in "
                        "en.ini:2 '%s %d': it reads argument 1 as another type [-Wplaceholders]\n"
                        "de.bin: warning: at byte 92: key 'Extra' of section 'Main' is not in "
                        "en.ini [-Wextra-key]\n"));
  EXPECT_EQ(Run("en.bin", test::ReadBytes(dir_ / "en.bin"), 0, {"--reference", "en.bin"}), "");

  // A reference that does not load is a file that cannot be read.
  test::WriteBytes(dir_ / "cut.bin", test::ReadBytes(dir_ / "en.bin").substr(0, 30));
  // Cut at 30 bytes the file ends inside the record of Main, which runs from byte 4 to 36. As a
  // reference it gives status 2, while a damaged file under check gives status 1.
  const test::ProcessResult cut = Check(dir_, {"--reference", "cut.bin", "de.ini"});
  EXPECT_EQ(cut.status, 2);
  EXPECT_EQ(cut.out, "");
  EXPECT_EQ(cut.err.find("inic-check: cannot read cut.bin: file ends too soon at byte 30, in "), 0u)
      << cut.err;
}

// Plural sets, against a source whose Files[other] is on line 3. "rules": what only a build
// with the plural rules (ICU) reports; a build without them only recognises the sets.
TEST_F(CheckTool, ChecksPluralSetsByTheRulesOfTheirLanguage) {
  test::WriteBytes(dir_ / "en.ini",
                   "[Main]\nFiles[one]=%d file\nFiles[other]=%d files\nQuit=Quit\n");
#ifdef INIC_CHECK_PLURAL_RULES
  // Rows marked as needing the rules are run only in a build that has them; the rest must hold in
  // both builds.
  constexpr bool kRules = true;
#else
  constexpr bool kRules = false;
#endif
  // A form the translation lacks is reported at the first line of its set, a form too many at its
  // own line. In the row for strings_en_old.ini, two is the name of a plural category and joins
  // the set, while dual is none, so Files[dual] is an ordinary key and reported as extra.
  struct Case {
    const char* name;
    const char* file;
    const char* set;  // the lines after [Main]; Quit follows
    const char* expected;
    // Set where the expected finding needs the language's rules. Rows about extra keys,
    // placeholders or a set missing as a whole leave it false.
    bool rules = false;
    std::vector<std::string> options = {};
    int status = 0;
  } const cases[] = {
      {"de, complete", "de.ini", "Files[one]=%d Datei\nFiles[other]=%d Dateien\n", ""},
      {"pl, complete: few and many are no extra keys", "pl.ini",
       "Files[one]=%d plik\nFiles[few]=%d pliki\nFiles[many]=%d plik\xC3\xB3w\n"
       "Files[other]=%d pliku\n",
       ""},
      {"ja, complete: the source's one is not missing", "ja.ini", "Files[other]=%d \xE5\x80\x8B\n",
       ""},
      {"fr without many, which only millions take", "fr.ini",
       "Files[one]=%d fichier\nFiles[other]=%d fichiers\n", ""},
      {"fr with many", "fr.ini",
       "Files[one]=%d fichier\nFiles[many]=%d de fichiers\nFiles[other]=%d fichiers\n", ""},
      {"the language from a prefixed name", "strings_pl_PL.ini",
       "Files[one]=%d plik\nFiles[other]=%d pliku\n",
       "F:2:1: warning: plural set 'Files' lacks 'Files[few]', which pl_PL uses for counts such as "
       "2 "
       "(pl_PL from the file's name) [-Wplural-missing]\n"
       "F:2:1: warning: plural set 'Files' lacks 'Files[many]', which pl_PL uses for counts such "
       "as "
       "0 (pl_PL from the file's name) [-Wplural-missing]\n",
       true},
      {"pl without other, which no whole count takes", "pl.ini",
       "Files[one]=%d plik\nFiles[few]=%d pliki\nFiles[many]=%d plik\xC3\xB3w\n",
       "F:2:1: warning: plural set 'Files' lacks 'Files[other]', which every language has and a "
       "missing form falls back to (pl from the file's name) [-Wplural-missing]\n",
       true},
      {"de with a category German lacks", "de.ini",
       "Files[one]=%d Datei\nFiles[few]=%d Dateien\nFiles[other]=%d Dateien\n",
       "F:3:1: warning: key 'Files[few]' is of the plural category few, which de does not have (de "
       "from the file's name) [-Wplural-extra]\n",
       true},
      {"ja with one", "ja.ini", "Files[one]=%d \xE5\x80\x8B\nFiles[other]=%d \xE5\x80\x8B\n",
       "F:2:1: warning: key 'Files[one]' is of the plural category one, which ja does not have (ja "
       "from the file's name) [-Wplural-extra]\n",
       true},
      {"each form against the source's other", "pl.ini",
       "Files[one]=jeden plik\nFiles[few]=%s pliki\nFiles[many]=%d plik\xC3\xB3w\n"
       "Files[other]=%d pliku\n",
       "F:2:1: warning: placeholders of key 'Files[one]' are none, in en.ini:3 '%d': the "
       "number of arguments differs: 0, the source 1 [-Wplaceholders]\n"
       "F:3:1: warning: placeholders of key 'Files[few]' are '%s', in en.ini:3 '%d': it "
       "reads argument 1 as another type [-Wplaceholders]\n"},
      {"--locale over the file's name",
       "de.ini",
       "Files[one]=%d plik\nFiles[few]=%d pliki\nFiles[other]=%d pliku\n",
       "F:2:1: warning: plural set 'Files' lacks 'Files[many]', which pl uses for counts such as 0 "
       "(pl from --locale) [-Wplural-missing]\n",
       true,
       {"--locale=pl"}},
      {"-Werror makes a missing form fatal",
       "pl.ini",
       "Files[one]=%d plik\nFiles[other]=%d pliku\n",
       "F:2:1: error: plural set 'Files' lacks 'Files[few]', which pl uses for counts such as 2 "
       "(pl "
       "from the file's name) [-Werror=plural-missing]\n"
       "F:2:1: error: plural set 'Files' lacks 'Files[many]', which pl uses for counts such as 0 "
       "(pl "
       "from the file's name) [-Werror=plural-missing]\n",
       true,
       {"-Werror"},
       1},
      {"a name that tells no language", "strings_en_old.ini",
       "Files[two]=%d\nFiles[other]=%d files\nFiles[dual]=%d\n",
       "F: warning: the file's name tells no language, so its plural sets are not checked against "
       "a "
       "language's rules; name one with --locale [-Wplural-locale]\n"
       "F:4:1: warning: key 'Files[dual]' of section 'Main' is not in en.ini [-Wextra-key]\n",
       true},
      {"a set missing as a whole", "de.ini", "",
       "F:1:1: warning: plural set 'Files' of en.ini:3 is missing from section 'Main' "
       "[-Wmissing-key]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A build without the rules would print nothing for these rows, so they are passed over and
    // not failed.
    if (c.rules && !kRules) continue;
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--reference", "en.ini"});
    EXPECT_EQ(
        Run(c.file, std::string("\xEF\xBB\xBF[Main]\n") + c.set + "Quit=Q\n", c.status, options),
        ForFile(c.expected, c.file));
  }
}

TEST_F(CheckTool, CountsAPluralSetAsOneMessage) {
  // Five messages in nine keys: the sets Files, Dirs, Left and x, and the single key Quit.
  test::WriteBytes(dir_ / "en.ini",
                   "[Main]\nFiles[one]=%d file\nFiles[other]=%d files\nDirs[one]=%d dir\n"
                   "Dirs[other]=%d dirs\nLeft[other]=%d left\nQuit=Quit\n[Gone]\nx[one]=1\n"
                   "x[other]=n\n");
  // Files is translated (its few and many too), Dirs untranslated in one of its forms, Left
  // missing; Gone's set is one missing message.
  test::WriteBytes(dir_ / "pl.ini",
                   "[Main]\nFiles[one]=%d plik\nFiles[few]=%d pliki\nFiles[many]=%d plikow\n"
                   "Files[other]=%d pliku\nDirs[one]=%d katalog\nDirs[other]=%d dirs\n"
                   "Quit=Koniec\n");
  const test::ProcessResult result =
      Check(dir_, {"--statistics", "-q", "--reference", "en.ini", "pl.ini", "en.ini"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // Files and Quit are the two translated. Dirs[other] still has the source's value, which makes
  // the whole set untranslated although Dirs[one] differs. Compared with itself, en.ini has its
  // five messages untranslated.
  EXPECT_EQ(result.err, test::Lines("pl.ini: 2 translated, 1 untranslated, 0 empty, 2 missing, 0 "
                                    "extra, 0 changed\n"
                                    "en.ini: 0 translated, 5 untranslated, 0 empty, 0 missing, 0 "
                                    "extra, 0 changed\n"));
}

// Both forms of the source changed, yet one finding is expected. It names the first form's line in
// either reference and the set's first line in the translation, though that line holds another
// form.
TEST_F(CheckTool, ReportsAPluralSetWhoseSourceChangedOnce) {
  test::WriteBytes(dir_ / "old.ini", "[s]\nFiles[one]=a file\nFiles[other]=%d files\n");
  test::WriteBytes(dir_ / "en.ini", "[s]\nFiles[one]=one file\nFiles[other]=%d file(s)\n");
  EXPECT_EQ(Run("ja.ini", "[s]\nFiles[other]=%d\n", 0,
                {"--reference", "en.ini", "--previous-reference", "old.ini"}),
            test::Lines("ja.ini:2:1: warning: the source of plural set 'Files' changed from "
                        "old.ini:2 to en.ini:2; review its translation [-Wsource-changed]\n"));
}

// The whole stem may be a language of two or three letters, with a region of letters or digits, as
// in fil and es_419. Behind a prefix that ends in '_', '.' or '-' two letters are needed. The
// prefix must not be empty, a hyphen does not join language and region, and the directory's name
// does not count.
TEST(LocaleOfFileName, IsTheStemOrALanguageAfterAPrefix) {
  struct Case {
    const char* path;
    const char* locale;
  } const cases[] = {
      {"de_AT.ini", "de_AT"},
      {"po/pl.bin", "pl"},
      {"fil.ini", "fil"},
      {"es_419.ini", "es_419"},
      {"strings_pt_BR.ini", "pt_BR"},
      {"app.de.ini", "de"},
      {"app-de.ini", "de"},
      {"C:\\po\\strings_de.ini", "de"},
      {"strings_en_old.ini", ""},  // only two letters after a prefix, so no language "old"
      {"de-AT.ini", ""},
      {"de_AT/strings.ini", ""},
      {"x.ini", ""},
      {"_de.ini", ""},
      {"de", "de"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inic::tools::LocaleOfFileName(c.path), c.locale) << c.path;
  }
}

// Four bytes with the lowest first, as compiled files store their numbers: 0x1234 becomes 34 12 00
// 00.
std::string Le32(std::uint32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
  return out;
}

// A record is the hash, the key's length and units, then the value's length and units. Lengths
// count UTF-16 units and not bytes, so a key and a value of one letter make 4 + 4 + 2 + 4 + 2 = 16
// bytes. The hash is passed in so that a test can store a wrong one. A section's count of keys
// follows its record and is not part of it.
std::string Record(std::uint32_t hash, const std::u16string& key, const std::u16string& value) {
  return Le32(hash) + Le32(static_cast<std::uint32_t>(key.size())) + test::Utf16LeBytes(key) +
         Le32(static_cast<std::uint32_t>(value.size())) + test::Utf16LeBytes(value);
}

TEST_F(CheckTool, ValidatesCompiledFiles) {
  // Section s, its key a given twice and key b with a hash that is not its own; two bytes more.
  const std::string file = Le32(1) + Record(HashWide(u"s"), u"s", u"s") + Le32(3) +
                           Record(HashWide(u"a"), u"a", u"1") + Record(HashWide(u"a"), u"a", u"2") +
                           Record(0x1234, u"b", u"3") + "xy";
  // With records of 16 bytes the places follow: the section at 4, its count of keys at 20, the
  // keys at 24, 40 and 56, and the end at 72, where the two stray bytes lie. These are warnings,
  // as the file can still be loaded, so the status is 0.
  EXPECT_EQ(
      Run("doc.bin", file),
      test::Lines(
          "doc.bin: warning: at byte 40: key 2 'a' of section 's' given twice; a lookup by name "
          "finds this one [-Wduplicate-key]\n"
          "doc.bin: note: at byte 24: first given here\n"
          "doc.bin: warning: at byte 56: key 3 'b' of section 's': stored hash 0x00001234 is not "
          "the hash of its key (0x050C5D7D); no lookup by name finds it [-Wbad-hash]\n"
          "doc.bin: warning: at byte 72: 2 bytes after the last record are ignored "
          "[-Wtrailing-bytes]\n"));

  // Every field of a record is cut somewhere in the smallest file with a key.
  const std::string valid =
      Le32(1) + Record(HashWide(u"s"), u"s", u"s") + Le32(1) + Record(HashWide(u"a"), u"a", u"1");
  // The whole file has to pass first; otherwise the errors below could come from the file itself
  // and not from the cuts.
  EXPECT_EQ(Run("valid.bin", valid), "");
  // The file is 40 bytes long and is cut to 0 up to 39 of them. The error must name the very byte
  // at which the data ends.
  for (std::size_t size = 0; size < valid.size(); ++size) {
    const std::string out = Run("cut.bin", valid.substr(0, size), 1);
    // Only the beginning is compared, because the words after "in" name the field that was cut and
    // change from size to size.
    EXPECT_EQ(
        out.find("cut.bin: error: file ends too soon at byte " + std::to_string(size) + ", in "),
        0u)
        << out;
  }
}

// A file is INI text or a compiled file by its first bytes, whatever its name or size: text
// begins with a byte order mark or with four bytes of printable ASCII, TAB, CR or LF, and every
// other beginning is a section count, which a damaged file is reported against.
TEST_F(CheckTool, TellsTextFromACompiledFileByItsFirstBytes) {
  // Nine bytes of the record are its hash, the key's length and half of the one unit of the key.
  // With the count before them the file ends at byte 13, inside the key.
  const std::string cutRecord = Le32(1) + Record(HashWide(u"s"), u"s", u"s").substr(0, 9);
  // A first byte outside the text range makes a section count of the first four. "\x7F[s]\nk=v\n"
  // has nine bytes: four go to the count, four to the hash, and one is left for the key's length,
  // hence the error at byte 9. The row of UTF-16LE without a mark is taken as text, although its
  // second byte is zero, and an empty file is a compiled one that ends at once.
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    int status;
    const char* expected;  // the output, or its last line
  } const cases[] = {
      {"INI text named .bin", "en.bin", "[s]\nk=v\nk=w\n", 0,
       "F:3:1: warning: key 'k' given again in section 's'; this value wins, the first place is "
       "kept [-Wduplicate-key]\n"
       "F:2:1: note: first given here\n"},
      {"UTF-16LE text named .bin", "en.bin", "\xFF\xFE" + test::Utf16LeBytes(u"[s]\nk=v\n"), 0, ""},
      {"UTF-8 text named .bin", "en.bin", "\xEF\xBB\xBF[s]\nk=v\n", 0, ""},
      {"UTF-16LE text without a mark named .bin", "en.bin", test::Utf16LeBytes(u"[s]\nk=v\n"), 0,
       "F: warning: file looks like UTF-16LE without a byte order mark; inic reads a file "
       "without a mark in the locale's codeset [-Wencoding]\n"},
      {"TAB, CR, LF and ~ begin text", "en.bin", "\t\r\n~\n[s]\n", 0,
       "F:2:1: warning: line is neither a section header nor a key line; it is ignored "
       "[-Wignored-line]\n"},
      {"a space begins text", "en.bin", "  [s]\n[t]\n", 0,
       "F:1:3: warning: indented section header is not a header and is ignored; the keys below "
       "it are dropped (no section before it) [-Windented-header]\n"},
      {"text shorter than a section count", "en.bin", "[s]", 0, ""},
      {"a count of one, cut, named .ini", "en.ini", cutRecord, 1,
       "F: error: file ends too soon at byte 13, in the key of section 1\n"},
      {"DEL before text", "en.ini", "\x7F[s]\nk=v\n", 1,
       "F: error: file ends too soon at byte 9, in the length of the key of section 1\n"},
      {"a control byte before text", "en.ini", "\x1F[s]\nk=v\n", 1,
       "F: error: file ends too soon at byte 9, in the length of the key of section 1\n"},
      {"a byte beyond ASCII before text", "en.ini", "\x80[s]\nk=v\n", 1,
       "F: error: file ends too soon at byte 9, in the length of the key of section 1\n"},
      {"binary data", "en.ini",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0",
                   24),
       1, "F: error: file ends too soon at byte 24, in the length of key 1 of section 1\n"},
      {"an empty file", "en.ini", "", 1,
       "F: error: file ends too soon at byte 0, in the section count\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Run(c.file, c.bytes, c.status);
    const std::string expected = ForFile(c.expected, c.file);
    // For a failing file only the last line is compared. The search starts before the final line
    // end, so it finds the one that closes the line before; with a single line it finds none, and
    // npos + 1 is 0, the start of the output.
    EXPECT_EQ(c.status == 0 ? out : out.substr(out.rfind('\n', out.size() - 2) + 1), expected);
  }
}

// INI text of 4 GiB, which inic cannot read, is refused from its first bytes, not taken for a
// compiled file whose counts fit in it; a sparse file, so the test writes a few bytes.
TEST_F(CheckTool, RefusesIniTextOf4GiBWithoutReadingIt) {
  // On a file system without holes the test would really write the 4 GiB.
  SKIP_UNLESS_PLATFORM_HAS(sparse_files);
  const std::filesystem::path big = dir_ / "big.bin";
  {
    // The stream lives in a block of its own, so the file is closed and complete before its size
    // is read.
    std::ofstream file(big, std::ios::binary);
    file << "[s]\nk=v\n";
    // One byte written at 2^32 - 1 makes the size exactly 2^32, the smallest that is refused; what
    // lies between is never written.
    file.seekp(static_cast<std::streamoff>(std::uint64_t{1} << 32) - 1);
    file.put('\n');
    ASSERT_TRUE(file.good()) << "the file system cannot hold a file of 4 GiB";
  }
  ASSERT_EQ(std::filesystem::file_size(big), std::uint64_t{1} << 32);
  const std::string refused = "inic-check: cannot read big.bin: File too large (4 GiB or more)\n";
  // The second run gives the file as reference and as the file to check, and the refusal must
  // still be printed once.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"big.bin"}, {"--reference", "big.bin", "big.bin"}}) {
    const test::ProcessResult result = Check(dir_, arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, test::Lines(refused));
  }
}

// The value of the first key record at or after offset (past the section record there when
// section is set).
std::u16string ValueAt(const std::string& file, std::size_t offset, bool section) {
  // Reads a stored number back, from its highest byte, the fourth, down to the first. It is
  // widened to size_t, so the offsets worked out from it are not bound to 32 bits.
  const auto u32 = [&](std::size_t at) {
    std::size_t v = 0;
    for (std::size_t b = 4; b-- > 0;) v = v << 8 | static_cast<unsigned char>(file[at + b]);
    return v;
  };
  if (section) {
    // Here name is the place of the second length in the section's record. For the section "s" at
    // byte 4 it is 4 + 8 + 2 = 14, and past that length, its one unit and the count of keys the
    // first key begins at 14 + 4 + 2 + 4 = 24.
    const std::size_t name = offset + 8 + 2 * u32(offset + 4);
    offset = name + 4 + 2 * u32(name) + 4;
  }
  // The place of the value's length, behind the hash, the key's length and the key; the units
  // follow four bytes later.
  const std::size_t value = offset + 8 + 2 * u32(offset + 4);
  std::u16string out;
  for (std::size_t at = value + 4; at < value + 4 + 2 * u32(value); at += 2) {
    // The low byte comes first. Both go through unsigned char, since a negative char would set the
    // upper bits of the unit.
    out += static_cast<char16_t>(static_cast<unsigned char>(file[at]) |
                                 static_cast<unsigned char>(file[at + 1]) << 8);
  }
  return out;
}

// Ties the words of the findings to what a lookup really does: each file is checked by the tool
// and also loaded by CRaIniFile, and the value found must be that of the record the finding points
// to.
TEST_F(CheckTool, DuplicatesInACompiledFileNameTheRecordALookupFinds) {
  const std::uint32_t kWrong = 0x1234;
  // One section s whose keys are all named a and differ in hash and value. Their records are 16
  // bytes each, so they begin at 24, 40 and 56.
  const auto keys = [](std::initializer_list<std::pair<std::uint32_t, const char16_t*>> values) {
    test::CompiledBytes file;
    file.U32(1).Section(u"s", static_cast<std::uint32_t>(values.size()));
    for (const auto& [hash, value] : values) file.Key(hash, u"a", value);
    return file.str();
  };
  // Two sections of the same name with one key each. The first takes bytes 4 to 40, its count and
  // key included, so the second begins at 40.
  const auto sections = [](std::uint32_t secondHash) {
    test::CompiledBytes file;
    file.U32(2).Section(u"s", 1).Key(u"a", u"1").Section(secondHash, u"s", u"s", 1).Key(u"a", u"2");
    return file.str();
  };
  const std::uint32_t a = HashWide(u"a");
  const std::uint32_t s = HashWide(u"s");
  // Of several copies the last one with the right hash is found. A copy with a wrong hash is not
  // reached by name, so it neither hides another nor counts as a duplicate: it gets the hash
  // finding alone.
  struct Case {
    const char* name;
    std::string file;
    const char16_t* found;  // GetString("s", "a") after LoadBinary
    const char* expected;
  } cases[] = {
      {"a key twice", keys({{a, u"1"}, {a, u"2"}}), u"2",
       "F: warning: at byte 40: key 2 'a' of section 's' given twice; a lookup by name finds this "
       "one [-Wduplicate-key]\n"
       "F: note: at byte 24: first given here\n"},
      {"a key three times", keys({{a, u"1"}, {a, u"2"}, {a, u"3"}}), u"3",
       "F: warning: at byte 40: key 2 'a' of section 's' given twice; a lookup by name finds a "
       "later one [-Wduplicate-key]\n"
       "F: note: at byte 24: first given here\n"
       "F: warning: at byte 56: key 3 'a' of section 's' given 3 times; a lookup by name finds "
       "this one [-Wduplicate-key]\n"
       "F: note: at byte 24: first given here\n"},
      {"a later copy with a wrong hash", keys({{a, u"1"}, {kWrong, u"2"}}), u"1",
       "F: warning: at byte 40: key 2 'a' of section 's': stored hash 0x00001234 is not the hash "
       "of its key (0x050C5D7E); no lookup by name finds it [-Wbad-hash]\n"},
      {"an earlier copy with a wrong hash", keys({{kWrong, u"1"}, {a, u"2"}}), u"2",
       "F: warning: at byte 24: key 1 'a' of section 's': stored hash 0x00001234 is not the hash "
       "of its key (0x050C5D7E); no lookup by name finds it [-Wbad-hash]\n"},
      {"a section twice", sections(s), u"2",
       "F: warning: at byte 40: section 2 's' given twice; a lookup by name finds this one "
       "[-Wduplicate-section]\n"
       "F: note: at byte 4: first given here\n"},
      {"a later section with a wrong hash", sections(kWrong), u"1",
       "F: warning: at byte 40: section 2 's': stored hash 0x00001234 is not the hash of its key "
       "(0x050C5D6C); no lookup by name finds it [-Wbad-hash]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Run("doc.bin", c.file);
    EXPECT_EQ(out, ForFile(c.expected, "doc.bin"));
    CRaIniFile document;
    ASSERT_TRUE(document.LoadBinary(dir_.Wide("doc.bin").c_str()));
    // The loader's answer is checked against the table before it is compared with the record, so a
    // wrong table and a wrong finding can be told apart.
    EXPECT_EQ(document.GetString(u"s", u"a"), c.found);
    // The record named as the one a lookup finds holds what the lookup gave.
    for (std::size_t at = out.find("finds this one"); at != std::string::npos;
         at = out.find("finds this one", at + 1)) {
      // The finding may be any line of the output, so its start is looked for backwards from the
      // phrase; for the first line npos + 1 gives 0.
      const std::size_t line = out.rfind('\n', at) + 1;
      // The 8 is the length of "at byte ", and stoul stops at the colon after the number.
      const std::size_t offset = std::stoul(out.substr(out.find("at byte ", line) + 8));
      // A finding about a key also names its section, so the word that comes first tells which
      // record it is about. For a section the value compared is that of its first key.
      EXPECT_EQ(ValueAt(c.file, offset, out.find("section", line) < out.find("key", line)),
                c.found);
    }
  }
}

// What inic writes for a section header of 1 GiB, 4 GiB and more, the tools read: the header's
// units are zeros, left as a hole of a sparse file, and a small section follows for the dump to
// print. 64-bit builds only, and only on request: each tool really reads the 4 GiB.
TEST_F(CheckTool, ToolsReadCompiledFilesOf4GiBAndMore) {
#if SIZE_MAX <= 0xFFFFFFFFu
  GTEST_SKIP() << "a 32-bit process cannot hold a file of 4 GiB";
#else
  if (std::getenv("INIC_TEST_LARGE_FILES") == nullptr) {
    GTEST_SKIP() << "set INIC_TEST_LARGE_FILES=1 to read compiled files of over 4 GiB (12 GiB of "
                    "memory, about 30 s)";
  }
  const std::string info = test::ReadBytes("/proc/meminfo");
  const auto available = info.find("MemAvailable:");
  // MemAvailable is given in kB, hence the factor. Its name and colon take 13 characters, and
  // stoull skips the spaces after them.
  if (available == std::string::npos ||
      std::stoull(info.substr(available + 13)) * 1024 < (std::uintmax_t{12} << 30)) {
    GTEST_SKIP() << "the dump holds the file and its document at once: 12 GiB of free memory";
  }
  // The name and value of the first section have 2^30 units each, which is 2 GiB apiece and 4 GiB
  // together.
  constexpr std::uint32_t kUnits = 1u << 30;
  // The right hash has to be stored, or the check would report it; a string of 2 GiB is made for
  // this and dropped again.
  const std::uint32_t hash = HashWide(std::u16string(kUnits, u'\0'));
  // The count, the hash and the two lengths take 16 bytes, and the units of name and value 4 bytes
  // for each of kUnits. It is worked out in 64 bits because the sum is above 2^32.
  constexpr std::uint64_t kNameEnd = 16 + (std::uint64_t{kUnits} << 2);
  // The rest of the file, from the first section's count of keys on. Both sections have a key k,
  // with different values, so the value printed later tells which section was read.
  const std::string tail =
      test::CompiledBytes().U32(1).Key(u"k", u"v").Section(u"s", 1).Key(u"k", u"w").str();
  {
    std::ofstream file(dir_ / "big.bin", std::ios::binary);
    const std::string head = Le32(2) + Le32(hash) + Le32(kUnits);
    file.write(head.data(), static_cast<std::streamsize>(head.size()));
    // Skips the 12 bytes of head and the units of the name; the gap reads as zeros, and the
    // value's length is written behind it.
    file.seekp(static_cast<std::streamoff>(12 + (std::uint64_t{kUnits} << 1)));
    file.write(Le32(kUnits).data(), 4);
    file.seekp(static_cast<std::streamoff>(kNameEnd));
    file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    ASSERT_TRUE(file.good()) << "the file system cannot hold a file of over 4 GiB";
  }
  ASSERT_EQ(std::filesystem::file_size(dir_ / "big.bin"), kNameEnd + tail.size());
  ASSERT_GE(std::filesystem::file_size(dir_ / "big.bin"), std::uint64_t{4294967332});

  const test::ProcessResult check = Check(dir_, {"big.bin"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, "");
  // The section asked for lies beyond the first 4 GiB, so the right answer shows that offsets were
  // not cut to 32 bits on the way.
  const test::ProcessResult dump =
      test::RunProcess(INIC_DUMP_EXECUTABLE, {"big.bin", "--get", "s", "k"}, dir_.path(), {});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, test::Lines("w\n"));
  EXPECT_EQ(dump.err, "");
#endif
}

}  // namespace

namespace {

// The checks see the document that Open loads, byte for byte of content and order.
TEST(CheckedLoad, HoldsTheDocumentThatOpenLoads) {
  namespace fs = std::filesystem;
  const fs::path source(INIC_SOURCE_DIR);
  std::vector<fs::path> files = {source / "examples" / "strings_en.ini"};
  for (const auto& corpus : fs::directory_iterator(source / "fuzz" / "corpus")) {
    for (const auto& file : fs::directory_iterator(corpus.path())) files.push_back(file.path());
  }
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    CRaIniFile opened;
    // Corpus files need not load. The result is kept, because a refused file must leave the
    // checked document empty.
    const bool loaded = opened.Open(test::WidePath(file).c_str());
    inic::tools::FileBytes bytes;
    std::string reason;
    ASSERT_TRUE(inic::tools::ReadWholeFile(test::WidePath(file), bytes, reason)) << reason;
    inic::tools::CheckedText checked;
    // No reporter is passed, so the text is parsed and no findings are made; "f" is merely the
    // name they would carry.
    inic::tools::CheckText(std::move(bytes), "f", nullptr, checked);
    EXPECT_EQ(test::Dump(checked.document.Sections()), loaded ? test::Dump(opened.Sections()) : "");
    // The checker keeps the first place of each section in a list beside the document, and the two
    // have to stay in step, since they share their index.
    EXPECT_EQ(checked.section_first.size(), checked.document.Sections().Count());
  }
}

// Findings are printed as they arise, yet in the order of the file, whatever the mix of lines and
// replaced bytes; with -q nothing is printed and the same are counted.
TEST(CheckedLoad, ReportsInTheOrderOfTheFile) {
  namespace fs = std::filesystem;
  const fs::path source(INIC_SOURCE_DIR);
  for (const auto& corpus : fs::directory_iterator(source / "fuzz" / "corpus")) {
    for (const auto& file : fs::directory_iterator(corpus.path())) {
      SCOPED_TRACE(file.path().string());
      inic::tools::WarningSettings settings;
      // One count for the printed run and one for the quiet run, with the bool as index.
      std::uint64_t counted[2] = {};
      std::string printed;
      for (const bool quiet : {false, true}) {
        inic::tools::FileBytes bytes;
        std::string reason;
        ASSERT_TRUE(inic::tools::ReadWholeFile(test::WidePath(file.path()), bytes, reason));
        // An unnamed temporary file stands in for standard error, so what the reporter writes can
        // be read back; it is removed when it is closed.
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        inic::tools::Reporter reporter(settings, out, quiet);
        inic::tools::CheckedText checked;
        inic::tools::CheckText(std::move(bytes), "f", &reporter, checked);
        counted[quiet] = reporter.warnings();
        // What the reporter still holds goes to the stream first, and what the stream holds to the
        // file after that. Only then can the file be read from its start.
        reporter.Flush();
        std::fflush(out);
        std::rewind(out);
        char line[4096];
        while (std::fgets(line, sizeof line, out) != nullptr) printed += line;
        std::fclose(out);
      }
      // Quiet mode may leave out the printing but not the counting, as the exit status depends on
      // it.
      EXPECT_EQ(counted[0], counted[1]);
      std::uint64_t last = 0;
      std::size_t lines = 0;
      for (std::size_t at = 0; at < printed.size(); at = printed.find('\n', at) + 1) {
        ++lines;
        unsigned long long row = 0;
        unsigned long long column = 0;
        const std::string line = printed.substr(at, printed.find('\n', at) - at);
        if (line.find(": warning: ") == std::string::npos ||
            std::sscanf(line.c_str(), "f:%llu:%llu:", &row, &column) != 2) {
          continue;  // a note, or a finding about the whole file
        }
        const std::uint64_t place = row << 32 | column;
        // Equal places are allowed, since one place can have more than one finding.
        EXPECT_LE(last, place) << printed;
        last = place;
      }
      // A warning takes at least one line, and some bring a note with them, so the lines can be
      // more than the warnings but not fewer.
      EXPECT_GE(lines, counted[0]);
    }
  }
}

}  // namespace

// A text parsed in pieces on several threads gives the document, the places and the findings, in
// their order, of the parse on one: sections and keys given again in a later piece, a finding in
// the last piece only, comments, replaced bytes, surrogate pairs, lone CR and ;inic-changed lines,
// with the warnings that end the threads' parse at a finding on and off.
TEST(ConcurrentCheck, PiecesOnThreadsFindAndPlaceAsOneThread) {
  namespace fs = std::filesystem;
  // Makes sections s0 to s(n-1), each with the same lines. Calling it twice in one text gives the
  // same section names again, far from their first place.
  const auto many = [](const std::string& line, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "[s" + std::to_string(i) + "]\n" + line;
    return text;
  };
  // The texts put what belongs together far apart. In the second one, s0 to s49 come again after
  // s0 to s99, with another key, and s3 and s50 are opened once more in between, so a piece parsed
  // by one thread has to be joined to sections another one made.
  const std::vector<std::string> texts = {
      many("k=v\n;comment\n\n", 200),
      many("k=v\n", 100) + "[s3]\nk=again\nnew=key\n[s50]\nk=x\n" + many("a=b\n", 50),
      "\xEF\xBB\xBF" + many("k=v\xC3\xA9\r\n", 150) + "[last]\n k\t=v\n",
      "\xEF\xBB\xBF" + many("k=\xFF\n", 80) + "[s2]\nk=w\n",
      many("k = v\nk=w\n", 120) + "[s1]\n",
      many("k=v\n", 100) + "[s3]\nother=x\n" + many("a=b\n", 10),
      "top=level\n" + many("[x\nk=v\n", 90),
      "\xEF\xBB\xBF" + many("\xF0\x9F\x98\x80=\xF0\x9F\x98\x80\r;inic-changed\nk=v\r\n", 150),
  };
  std::vector<std::pair<std::string, std::string>> files;
  // The first of each pair is shown when a comparison fails; the second holds the bytes written.
  for (const std::string& text : texts) files.emplace_back(text, text);
  // In UTF-16LE the text is parsed where it was read, and its lines indexed as its pieces go.
  for (const std::size_t k : {0u, 1u, 4u, 6u, 7u}) {
    const std::string& text = texts[k];
    // The UTF-8 mark is dropped before the conversion. Otherwise it would become a unit of the
    // text behind the UTF-16 mark and spoil the first line.
    const std::string plain = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
    files.emplace_back("UTF-16LE " + text, "\xFF\xFE" + test::Utf16LeBytes(test::U16(plain)));
  }
  // An unpaired surrogate and a U+FFFD that no decoding made, both in a later piece.
  files.emplace_back("UTF-16LE, unpaired",
                     "\xFF\xFE" + test::Utf16LeBytes(test::U16(many("k=v\n", 100))) +
                         test::Utf16LeBytes(u"[z]\nk=\xD800x\n[y]\nk=\xFFFD\xD83D\xDE00\r"));
  const fs::path source(INIC_SOURCE_DIR);
  for (const auto& corpus : fs::directory_iterator(source / "fuzz" / "corpus")) {
    for (const auto& file : fs::directory_iterator(corpus.path())) {
      std::ifstream in(file.path(), std::ios::binary);
      files.emplace_back(file.path().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  const test::ScratchDir dir;
  const fs::path path = dir.path() / "t.ini";
  // What a check gives: its output, then the document and every place it recorded.
  const auto check = [&](const std::string& options, bool report, unsigned threads) {
    inic::tools::WarningSettings settings;
    std::istringstream words(options);
    // Options are given as words without their -W, and a misspelled one fails here instead of
    // leaving a warning on unnoticed.
    for (std::string word; words >> word;) EXPECT_TRUE(settings.Apply(word)) << word;
    inic::tools::FileBytes bytes;
    std::string reason;
    EXPECT_TRUE(inic::tools::ReadWholeFile(test::WidePath(path), bytes, reason)) << reason;
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    std::string result;
    {
      inic::tools::Reporter reporter(settings, out, false);
      inic::tools::CheckedText checked;
      // Without a reporter there are no findings to order, and the result is the document with its
      // places alone; both ways of running are compared.
      inic::tools::CheckText(std::move(bytes), "f", report ? &reporter : nullptr, checked, threads);
      reporter.Flush();
      result = test::Dump(checked.document.Sections()) + "\n";
      const SectionMap& sections = checked.document.Sections();
      for (std::uint32_t s = 0; s < sections.Count(); ++s) {
        result += std::to_string(checked.section_first.at(s)) + ":";
        for (std::uint32_t k = 0; k < sections.At(s).value.keys.Count(); ++k) {
          // The place the value came from, which for a key given again is not its first place.
          // Both go into the result, along with line, column and a star for a marked key, so a
          // thread's local offset that was not shifted would show.
          const std::uint32_t at = checked.ValuePosition(s, k);
          const inic::tools::Place place = checked.PlaceOf(at);
          result += " " + std::to_string(checked.key_first.at(s).at(k)) + "/" + std::to_string(at) +
                    "@" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                    (checked.AfterMarker(at) ? "*" : "");
        }
        result += "\n";
      }
    }
    std::fflush(out);
    std::rewind(out);
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr) result += line;
    std::fclose(out);
    return result;
  };
  // With the kinds listed here turned off, fewer findings stand in the way of the threads, so this
  // set lets the parse go furthest on them.
  const std::string quiet =
      "no-duplicate-section no-duplicate-key no-ignored-line no-untrimmed-space "
      "no-unclosed-header no-keys-before-section no-invalid-bytes";
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name.substr(0, 200));
    test::WriteBytes(path, text);
    for (const std::string& options :
         {std::string(), std::string("no-duplicate-section no-duplicate-key"),
          std::string("no-duplicate-section"), std::string("no-duplicate-key"), quiet}) {
      SCOPED_TRACE(options);
      for (const bool report : {true, false}) {
        // The result with one thread is the measure for the one with four, as a whole string, so a
        // difference in order fails too.
        EXPECT_EQ(check(options, report, 4), check(options, report, 1));
      }
    }
  }
}

// A comparison made in parts on several threads prints the findings, in their order, and gives
// the counts of one made on one: with plural sets (the finding about their rules comes where the
// first set is met, among the missing sections), missing and extra sections and keys, changed
// sources and placeholders, printed and under -q.
TEST(ConcurrentCheck, ComparisonInPartsReportsAsOneThreadDoes) {
  // The three files begin with the same mark and are built side by side, section by section. The
  // different moduli make the irregularities fall together in ever new ways instead of in the same
  // sections.
  std::string reference = "\xEF\xBB\xBF";
  std::string previous = reference;
  std::string translation = reference;
  for (int s = 0; s < 120; ++s) {
    const std::string header = "[s" + std::to_string(s) + "]\n";
    std::string keys = "a=Open %s\nb={0} files\nc=&Save\\n\n";
    // Seven of the 120 sections, from s3 on in steps of 17, have a plural set.
    if (s % 17 == 3) keys += "n[one]=one file\nn[other]=%d files\n";
    reference += header + keys;
    // In each fifth section the old source has a changed a and neither b nor c, so keys without an
    // earlier source occur beside changed ones.
    previous += header + (s % 5 == 0 ? "a=Open\n" : keys);
    // Sections 1, 24, 47 and so on are left out of the translation, six in all.
    if (s % 23 == 1) continue;  // a missing section
    translation += header;
    if (s % 7 != 0)
      translation +=
          "a=\xC3\x96"
          "ffnen %d\n";
    // Where these lines are written, c has lost both its \n and its accelerator; where they are
    // not, b and c are missing keys.
    if (s % 3 != 0) translation += "b={0} Dateien\nc=Speichern\n";
    // The set lacks one, which the source has, and adds few, which it does not, so it is judged
    // differently with and without the rules of a language.
    if (s % 17 == 3) translation += "n[few]=ein paar\nn[other]=%d Dateien\n";
    if (s % 11 == 0) translation += "x=extra\n";
  }
  translation += "[only]\nk=v\n";
  const test::ScratchDir dir;
  const auto load = [&](const std::string& text, const std::string& name) {
    test::WriteBytes(dir.path() / name, text);
    inic::tools::FileBytes bytes;
    std::string reason;
    EXPECT_TRUE(inic::tools::ReadWholeFile(test::WidePath(dir.path() / name), bytes, reason));
    auto checked = std::make_unique<inic::tools::CheckedText>();
    // On threads, as a large file is: its places then come from an index of its lines.
    inic::tools::CheckText(std::move(bytes), name, nullptr, *checked, 4);
    // A null text shows that the parse went the way of a large file, with places taken from the
    // index of lines; without that the test would compare the wrong path.
    EXPECT_EQ(checked->text, nullptr);
    return checked;
  };
  const auto source = load(reference, "en.ini");
  const auto before = load(previous, "old.ini");
  const auto ours = load(translation, "f.ini");
  const inic::tools::ComparedFile theirs(*source, "en.ini");
  const inic::tools::ComparedFile old(*before, "old.ini");
  const inic::tools::ComparedFile file(*ours, "f.ini");
  // Gives the counts and the output as one string, so a single comparison covers both. Under -q
  // the output is empty and the counts are what is compared.
  const auto compare = [&](const char* locale, bool quiet, bool changed, unsigned threads) {
    const inic::tools::WarningSettings settings;
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    std::string result;
    {
      inic::tools::Reporter reporter(settings, out, quiet);
      const inic::tools::TranslationCounts counts = inic::tools::CompareWithReference(
          file, theirs, changed ? &old : nullptr, locale, inic::tools::kDefaultFormatLanguages,
          reporter, threads);
      reporter.Flush();
      for (const std::uint64_t n : {counts.translated, counts.untranslated, counts.empty,
                                    counts.missing, counts.extra, reporter.warnings()}) {
        result += std::to_string(n) + " ";
      }
    }
    std::fflush(out);
    std::rewind(out);
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr) result += line;
    std::fclose(out);
    return result;
  };
  // An empty locale stands for a file whose name tells no language, which brings the finding about
  // the rules; with pl the sets are held against the Polish rules where the build has them.
  for (const char* locale : {"", "pl"}) {
    for (const bool quiet : {false, true}) {
      for (const bool changed : {false, true}) {
        SCOPED_TRACE(std::string(locale) + (quiet ? " -q" : "") + (changed ? " previous" : ""));
        // One thread gives the measure; 3 and 8 threads cut the same 120 sections at different
        // places.
        const std::string one = compare(locale, quiet, changed, 1);
        EXPECT_EQ(compare(locale, quiet, changed, 3), one);
        EXPECT_EQ(compare(locale, quiet, changed, 8), one);
      }
    }
  }
#ifdef INIC_CHECK_PLURAL_RULES
  // The finding about the rules, made at the first set, is among those compared.
  EXPECT_NE(compare("", false, true, 1).find("plural-locale"), std::string::npos);
#endif
}

// inic-check as a user runs it on large files, which it reads, parses and compares on several
// threads (a UTF-8 text decoded in steps, a UTF-16LE one where it was read, the lines of each
// indexed, the comparison in parts), prints the same for the same text in either encoding.
TEST(ConcurrentCheck, LargeUtf8PairChecksAsItsUtf16Twin) {
  std::string en;
  std::string de;
  std::string old;
  for (int s = 0; s < 12000; ++s) {
    const std::string header = "[Section " + std::to_string(s) + "]\n";
    en += header;
    old += header;
    // Six sections are missing from the translation: 7, 2007 and on to 10007.
    if (s % 2000 != 7) de += header;
    for (int k = 0; k < 9; ++k) {
      const std::string key = "key" + std::to_string(k);
      const std::string value = "Open %s of {0} files with &Save\\n, item " + std::to_string(k);
      en += key + "=" + value + "\n";
      // The old source differs for key3 in each hundredth section, which makes 120 changed
      // sources.
      old += key + "=" + (k == 3 && s % 100 == 0 ? value + " (old)" : value) + "\n";
      if (s % 2000 == 7) continue;
      // The translation lacks key1 in each tenth section.
      if (k == 1 && s % 10 == 0) continue;
      // The value of key2 is the source's own, key4 has %d where the source has %s, and the others
      // get a character in front that is two bytes in UTF-8 and one unit in UTF-16.
      de += key + "=" +
            (k == 2   ? value
             : k == 4 ? "\xC3\x96"
                        "ffnen %d"
                      : "\xC2\xBB" + value) +
            "\n";
    }
    // Adds a marked key the source does not have, in four sections.
    if (s % 3000 == 1) de += ";inic-changed\nn[few]=a few\n";
  }
  // The test is about files large enough for threads, so it stops if a change to the loops above
  // makes the text small.
  ASSERT_GT(en.size(), std::size_t{4} << 20);
  const test::ScratchDir dir;
  std::vector<test::ProcessResult> results;
  for (const bool utf8 : {true, false}) {
    // Each encoding has a directory of its own with the same file names in it, because the
    // findings print those names and would differ otherwise.
    const std::filesystem::path in = dir.path() / (utf8 ? "utf8" : "utf16");
    std::filesystem::create_directory(in);
    const auto write = [&](const char* name, const std::string& text) {
      test::WriteBytes(in / name, utf8 ? "\xEF\xBB\xBF" + text
                                       : "\xFF\xFE" + test::Utf16LeBytes(test::U16(text)));
    };
    write("en.ini", en);
    write("de.ini", de);
    write("old.ini", old);
    results.push_back(test::RunProcess(
        INIC_CHECK_EXECUTABLE,
        {"--statistics", "--reference", "en.ini", "--previous-reference", "old.ini", "de.ini"},
        in.string(), {.environment = {"LC_ALL=C.UTF-8"}}));
  }
  EXPECT_EQ(results[0].status, 0);
  // Two empty outputs would be equal as well, so one finding that must be there is looked for
  // before the two are compared.
  EXPECT_NE(results[0].err.find("missing-section"), std::string::npos);
  EXPECT_EQ(results[0].err, results[1].err);
  EXPECT_EQ(results[0].out, results[1].out);
  EXPECT_EQ(results[0].status, results[1].status);
}
