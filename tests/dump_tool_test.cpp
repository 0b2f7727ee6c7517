// inic-dump: compiled files back to INI text that inic compiles to the same bytes, and its
// queries and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>
#include <inic/tools/runs.h>

namespace {

namespace fs = std::filesystem;

// Runs both programs in one scratch directory, so that a file written by one is found by the other
// under its bare name. The fixed LC_ALL keeps the locale of whoever runs the tests out of the
// results.
class DumpTool : public ::testing::Test {
 protected:
  test::ProcessResult Dump(const std::vector<std::string>& arguments) const {
    return test::RunProcess(INIC_DUMP_EXECUTABLE, arguments, dir_.path(),
                            {.environment = {"LC_ALL=C.UTF-8"}});
  }
  test::ProcessResult Inic(const std::vector<std::string>& arguments) const {
    return test::RunProcess(INIC_EXECUTABLE, arguments, dir_.path(),
                            {.environment = {"LC_ALL=C.UTF-8"}});
  }

  // inic IN x.bin, inic-dump x.bin -o y.ini (with options), inic y.ini z.bin: whether z is x.
  void ExpectRoundTrip(const fs::path& input, const std::vector<std::string>& options = {}) {
    SCOPED_TRACE(input.string());
    // A failed ASSERT leaves only this helper; the calling test goes on with its next input.
    ASSERT_EQ(Inic({input.string(), "x.bin"}).status, 0);
    if (!fs::exists(dir_ / "x.bin")) return;  // inic did not open it: nothing to dump
    std::vector<std::string> arguments = {"x.bin", "-o", "y.ini"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const test::ProcessResult dump = Dump(arguments);
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    ASSERT_EQ(Inic({"y.ini", "z.bin"}).status, 0);
    EXPECT_EQ(test::ReadBytes(dir_ / "z.bin"), test::ReadBytes(dir_ / "x.bin"));
    // Needed by the check for x.bin above: a file left from the previous input would be taken for
    // the result of one that inic did not open. y.ini may stay, as the next dump writes it anew.
    fs::remove(dir_ / "x.bin");
    fs::remove(dir_ / "z.bin");
  }

  test::ScratchDir dir_;
};

TEST_F(DumpTool, RoundTripsTheExampleAndTheFuzzCorpora) {
  const fs::path source(INIC_SOURCE_DIR);
  ExpectRoundTrip(source / "examples" / "strings_en.ini");
  ExpectRoundTrip(source / "examples" / "strings_en.ini", {"--encoding", "utf-8"});
  for (const auto& corpus : fs::directory_iterator(source / "fuzz" / "corpus")) {
    // The files of every corpus are handed to inic as INI text, whatever they were collected for,
    // compiled ones included.
    for (const auto& file : fs::directory_iterator(corpus.path())) ExpectRoundTrip(file.path());
  }
  // Compiled files made by hand: each is refused as damaged, or its dump names what the text
  // cannot carry, or the text compiles back to the same bytes.
  for (const auto& file : fs::directory_iterator(source / "fuzz" / "corpus" / "compiled_load")) {
    SCOPED_TRACE(file.path().string());
    const test::ProcessResult dump = Dump({file.path().string(), "-o", "y.ini"});
    if (dump.status == 1) {
      EXPECT_NE(dump.err.find("damaged: file ends too soon at byte"), std::string::npos);
      continue;
    }
    ASSERT_EQ(dump.status, 0) << dump.err;
    ASSERT_EQ(Inic({"y.ini", "z.bin"}).status, 0);
    const bool same = test::ReadBytes(dir_ / "z.bin") == test::ReadBytes(file.path());
    // This holds in both directions. A dump without warnings must compile back to the same bytes,
    // and a dump with a warning must not, so neither a silent loss nor a needless warning passes.
    EXPECT_EQ(same, dump.err.empty()) << dump.err;
  }
}

// A random INI text in UTF-16LE whose units favour what the parser treats specially.
std::u16string GeneratedText(std::mt19937& random) {
  static const std::u16string kUnits = u"ab=[] \t;#\r\n\\%{}\x00E9\x20AC\xFFFD\xD83D\xDE00\xD800";
  std::u16string text;
  const auto length = std::uniform_int_distribution<int>(0, 300)(random);
  // Both bounds are inclusive, hence size() - 1. Single units are drawn, so the two halves of the
  // pair D83D DE00 mostly appear apart, as lone surrogates.
  std::uniform_int_distribution<std::size_t> pick(0, kUnits.size() - 1);
  for (int i = 0; i < length; ++i) {
    // Lines that begin with a header or a key now and then, so that sections get keys.
    if (!text.empty() && text.back() == u'\n' && random() % 3 == 0)
      text += random() % 2 ? u"[s" : u"k=";
    // A pass adds one unit, or three when a line start was put in front, so length counts passes
    // and the text can be longer.
    text += kUnits[pick(random)];
  }
  return text;
}

TEST_F(DumpTool, RoundTripsGeneratedDocuments) {
  // The fixed seed gives the same documents on every run with one standard library, so the number
  // in a failure message can be found again.
  std::mt19937 random(20240601);
  const std::u16string input = dir_.Wide("in.ini");
  const std::u16string compiled = dir_.Wide("x.bin");
  const std::u16string dumped = dir_.Wide("y.ini");
  const std::u16string again = dir_.Wide("z.bin");
  for (int n = 0; n < 1000; ++n) {
    const std::u16string text = GeneratedText(random);
    // The mark in front lets even a text of length 0 open, as a UTF-16 document without sections.
    test::WriteBytes(dir_ / "in.ini", "\xFF\xFE" + test::Utf16LeBytes(text));
    {
      CRaIniFile document;
      ASSERT_TRUE(document.Open(input.c_str()));
      document.SaveBinary(compiled.c_str());
    }
    // Calls the tool's entry point in this process, with the program name as first argument, which
    // spares starting several processes for each of the 1000 documents.
    ASSERT_EQ(inic::tools::DumpRun({u"inic-dump", compiled, u"-o", dumped}), 0);
    {
      CRaIniFile document;
      ASSERT_TRUE(document.Open(dumped.c_str()));
      document.SaveBinary(again.c_str());
    }
    ASSERT_EQ(test::ReadBytes(dir_ / "z.bin"), test::ReadBytes(dir_ / "x.bin"))
        << "document " << n << ": " << test::U8(text);
  }
}

// The line " [x=1" gives the key "[x", since loading trims the space in front. The dump has to
// write a space there again, because a line that starts with [ would be read as a header.
TEST_F(DumpTool, PrintsTextSectionsValuesAndStatistics) {
  test::WriteBytes(dir_ / "in.ini",
                   "\xEF\xBB\xBF[Main]\nTitle=Grüße\nQuit=\n[Other]\n [x=1\nk=v w\n");
  ASSERT_EQ(Inic({"in.ini", "x.bin"}).status, 0);
  // The expected statistics can be worked out by hand. As UTF-16LE text with CRLF line ends, Main
  // takes 8 + 13 + 7 = 28 units, or 56 bytes, and Other 9 + 7 + 7 = 23 units, or 46 bytes. With
  // the two bytes of the mark that makes 104.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out;
    const char* err = "";
  } const cases[] = {
      {{"x.bin"}, 0, "[Main]\nTitle=Grüße\nQuit=\n[Other]\n [x=1\nk=v w\n"},
      {{"--section", "Other", "x.bin"}, 0, "[Other]\n [x=1\nk=v w\n"},
      {{"x.bin", "--get", "Main", "Title"}, 0, "Grüße\n"},
      {{"x.bin", "--get", "Main", "Quit"}, 0, "\n"},
      {{"x.bin", "--get", "Main", "Help"},
       1,
       "",
       "inic-dump: x.bin: no key 'Help' in section 'Main'\n"},
      {{"x.bin", "--get", "Help", "Title"}, 1, "", "inic-dump: x.bin: no section 'Help'\n"},
      {{"--section", "Help", "x.bin"}, 1, "", "inic-dump: x.bin: no section 'Help'\n"},
      {{"--stats", "x.bin"},
       0,
       "file: 162 bytes\nsections: 2\nkeys: 4\ntext: 104 bytes as UTF-16LE INI text\n"
       "largest sections:\n  'Main': 2 keys, 56 bytes\n  'Other': 2 keys, 46 bytes\n"},
      {{"--stats", "x.bin", "--get", "Main", "Title"},
       2,
       "",
       "inic-dump: --stats and --get cannot be combined\nTry 'inic-dump --help'.\n"},
      // An argument short: the file was taken for the key.
      {{"--get", "Main", "x.bin"},
       2,
       "",
       "inic-dump: no compiled file after --get Main x.bin (--get takes a section and a key, "
       "then the file)\nTry 'inic-dump --help'.\n"},
      {{"x.bin", "--get", "Main"},
       2,
       "",
       "inic-dump: --get needs a section and a key\nTry 'inic-dump --help'.\n"},
      // The source, given for its compiled file, in either encoding inic-dump can be handed.
      {{"in.ini"}, 1, "", "inic-dump: in.ini: INI text, not a compiled file; inic compiles it\n"},
      {{"in16.ini"},
       1,
       "",
       "inic-dump: in16.ini: INI text, not a compiled file; inic compiles it\n"},
  };
  test::WriteBytes(dir_ / "in16.ini", "\xFF\xFE" + test::Utf16LeBytes(u"[Main]\r\n"));
  for (const Case& c : cases) {
    const test::ProcessResult result = Dump(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[0];
    EXPECT_EQ(result.out, test::Lines(c.out));
    EXPECT_EQ(result.err, test::Lines(c.err)) << c.arguments[0];
  }
  ASSERT_EQ(Dump({"x.bin", "-o", "y.ini"}).status, 0);
  // Written to a file without --encoding, the dump is UTF-16LE with its mark and CRLF line ends,
  // whereas standard output received UTF-8 without a mark.
  EXPECT_EQ(
      test::ReadBytes(dir_ / "y.ini"),
      "\xFF\xFE" + test::Utf16LeBytes(u"[Main]\r\nTitle=Grüße\r\nQuit=\r\n[Other]\r\n [x=1\r\n"
                                      u"k=v w\r\n"));
}

// Puts the low byte first, whatever the byte order of the machine: 3 becomes 03 00 00 00. The cast
// to char keeps the lowest eight bits of each shifted value.
std::string Le32(std::uint32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
  return out;
}

// The length counts UTF-16 units, not bytes: s becomes 01 00 00 00 73 00, and an empty text is
// four zero bytes.
std::string Text(const std::u16string& text) {
  return Le32(static_cast<std::uint32_t>(text.size())) + test::Utf16LeBytes(text);
}

TEST_F(DumpTool, RefusesDamagedFilesAndNamesWhatTextCannotCarry) {
  // One section keyed s but named t, holding keys that no key line gives back.
  const std::string file = Le32(1) + Le32(HashWide(u"s")) + Text(u"s") + Text(u"t") + Le32(3) +
                           Le32(HashWide(u"a=b")) + Text(u"a=b") + Text(u"1") +
                           Le32(HashWide(u"c")) + Text(u"c") + Text(u" x") + Le32(0) + Text(u"d") +
                           Text(u"");
  test::WriteBytes(dir_ / "odd.bin", file);
  const test::ProcessResult odd = Dump({"odd.bin"});
  // Oddities of this kind are no damage: the dump is still printed whole with status 0, and the
  // warnings go to standard error. The line a=b=1 would load as key a with value b=1, which is
  // what the second warning tells.
  EXPECT_EQ(odd.status, 0);
  EXPECT_EQ(odd.out, test::Lines("[s]\na=b=1\nc= x\nd=\n"));
  EXPECT_EQ(
      odd.err,
      test::Lines(
          "inic-dump: odd.bin: warning: section 1 's': its name 't' differs from its key; the "
          "text holds the key only\n"
          "inic-dump: odd.bin: warning: section 1 's': key 'a=b' holds '=', which ends the key "
          "early\n"
          "inic-dump: odd.bin: warning: section 1 's': key 'c' has a value that begins or ends "
          "with a space, which loading trims\n"
          "inic-dump: odd.bin: warning: section 1 's': key 'd' has a stored hash that is not the "
          "hash of the key; compiling the text stores the right one\n"));

  // The section count, hash, key, name and key count take 4 + 4 + 6 + 6 + 4 = 24 bytes and the
  // first key's hash ends at 28. Cutting at 30 therefore leaves two of the four bytes of that
  // key's length.
  test::WriteBytes(dir_ / "cut.bin", file.substr(0, 30));
  const test::ProcessResult cut = Dump({"cut.bin"});
  EXPECT_EQ(cut.status, 1);
  // The section's own key was read whole before the cut, yet no part of the document is printed.
  EXPECT_EQ(cut.out, "");
  EXPECT_EQ(
      cut.err,
      test::Lines("inic-dump: cut.bin: damaged: file ends too soon at byte 30, in the length of "
                  "key 1 of section 1\n"));
  // Status 2 stands for a file that does not open as well as for wrong arguments; 1 is for a file
  // that was read but is damaged, is INI text or lacks what was asked for.
  EXPECT_EQ(Dump({"missing.bin"}).status, 2);
  EXPECT_EQ(Dump({}).status, 2);
}

}  // namespace
