// inic-check -o: the check as it is without -o, and then the compile inic would have made, or no
// write at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <inic/tests/platform_expectations.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>
#include <inic/tools/compiled_check.h>

namespace {

namespace fs = std::filesystem;

test::ProcessResult RunTool(const char* program, const fs::path& dir,
                            const std::vector<std::string>& arguments, const std::string& locale,
                            test::ProcessOptions options = {}) {
  options.environment = {"LC_ALL=" + locale};
  return test::RunProcess(program, arguments, dir, options);
}

// A text of a size the check and the compile parse in pieces on threads.
std::string LargeText(const char* mark) {
  std::string text = mark;
  for (int s = 0; s < 320; ++s) {
    text += "[section " + std::to_string(s) + "]\n";
    for (int k = 0; k < 200; ++k) {
      text += "key" + std::to_string(k) + " = value \xC3\xA4\xE2\x82\xAC " + std::string(40, 'x') +
              "\n";
    }
    // Later lines of a section given again land in the first one's place.
    if (s % 50 == 49) text += "[section 3]\nkey1=again\n";
  }
  return text;
}

// Every INI text of the tests' data and the fuzz corpora, in a UTF-8 locale and in one whose
// codeset is ASCII, and large texts parsed on threads: the check says what it says without -o,
// with the same status, and writes the bytes inic writes, or nothing where inic writes nothing.
TEST(CheckAndCompile, WritesTheBytesInicWritesAndReportsAsWithoutIt) {
  const fs::path source(INIC_SOURCE_DIR);
  std::vector<std::string> texts;
  std::vector<fs::path> files = test::CorpusFiles(
      source, {"text_file", "text_memory", "round_trip", "compiled_load", "compiled_view"});
  for (const auto& file : fs::directory_iterator(source / "tests" / "data" / "translation")) {
    files.push_back(file.path());
  }
  files.push_back(source / "examples" / "strings_en.ini");
  for (const fs::path& file : files) {
    std::string bytes = test::ReadBytes(file);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.empty() || inic::tools::LooksLikeText(data, bytes.size())) {
      texts.push_back(std::move(bytes));
    }
  }
  ASSERT_GT(texts.size(), 15u);
  const std::size_t small = texts.size();
  texts.push_back(LargeText("\xEF\xBB\xBF"));
  texts.push_back(LargeText(""));

  const test::ScratchDir dir;
  for (const std::string locale : {"C.UTF-8", "C"}) {
    for (std::size_t i = 0; i < (locale == "C" ? small : texts.size()); ++i) {
      SCOPED_TRACE(locale + ", text " + std::to_string(i) + ": " + texts[i].substr(0, 60));
      for (const char* name : {"inic.bin", "check.bin"}) fs::remove(dir / name);
      test::WriteBytes(dir / "in.ini", texts[i]);
      RunTool(INIC_EXECUTABLE, dir.path(), {"in.ini", "inic.bin"}, locale);
      const test::ProcessResult checked =
          RunTool(INIC_CHECK_EXECUTABLE, dir.path(), {"in.ini"}, locale);
      const test::ProcessResult compiled =
          RunTool(INIC_CHECK_EXECUTABLE, dir.path(), {"-o", "check.bin", "in.ini"}, locale);
      EXPECT_EQ(compiled.status, checked.status);
      EXPECT_EQ(compiled.err, checked.err);
      EXPECT_EQ(compiled.out, "");
      const bool written = checked.status == 0 && fs::exists(dir / "inic.bin");
      std::vector<std::string> listing = {"in.ini"};
      if (written) listing.insert(listing.begin(), "check.bin");
      if (fs::exists(dir / "inic.bin")) listing.push_back("inic.bin");
      EXPECT_EQ(test::Listing(dir.path()), listing);
      if (written) {
        EXPECT_EQ(test::ReadBytes(dir / "check.bin"), test::ReadBytes(dir / "inic.bin"));
      }
    }
  }
}

// Whatever keeps the status from 0 (an error found, a file that cannot be read, a usage that is
// refused) leaves the output as it was, with no temporary beside it.
TEST(CheckAndCompile, StatusNotZeroLeavesTheOutputAsItWas) {
  const test::ScratchDir dir;
  test::WriteBytes(dir / "en.ini", "[s]\na=%s of %d\n");
  test::WriteBytes(dir / "de.ini", "[s]\na=%d von %s\n");
  test::WriteBytes(dir / "fr.ini", "[s]\na=%s sur %d\n");
  test::WriteBytes(dir / "empty.ini", "");
  ASSERT_EQ(RunTool(INIC_EXECUTABLE, dir.path(), {"fr.ini", "fr.bin"}, "C.UTF-8").status, 0);
  const std::string try_help = "Try 'inic-check --help'.\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // its last line, or whole when it is a usage error
  } const cases[] = {
      {{"-Werror", "--reference", "en.ini", "-o", "out.bin", "de.ini"},
       1,
       "[-Werror=placeholders]\n"},
      {{"empty.ini", "-o", "out.bin"}, 1, "file ends too soon at byte 0, in the section count\n"},
      {{"-o", "out.bin", "missing.ini"},
       2,
       "inic-check: cannot read missing.ini: No such file or directory\n"},
      {{"-o", "out.bin", "fr.ini", "de.ini"},
       2,
       "inic-check: -o compiles one FILE, not several\n" + try_help},
      {{"--output=out.bin", "fr.bin"},
       2,
       "inic-check: fr.bin is a compiled file; -o compiles INI text\n" + try_help},
      {{"fr.ini", "-o"}, 2, "inic-check: -o needs a file\n" + try_help},
      {{"--output=", "fr.ini"}, 2, "inic-check: --output needs a file\n" + try_help},
      {{"--reference", "en.ini", "-o", "en.ini", "fr.ini"},
       2,
       "inic-check: cannot write en.ini: it is a file being checked\n"},
      {{"-o", "./fr.ini", "fr.ini"},
       2,
       "inic-check: cannot write ./fr.ini: it is a file being checked\n"},
  };
  const std::string before = "not compiled by this run";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " ... " + c.arguments.back());
    test::WriteBytes(dir / "out.bin", before);
    const std::vector<std::string> listing = test::Listing(dir.path());
    const std::string en = test::ReadBytes(dir / "en.ini");
    const std::string fr = test::ReadBytes(dir / "fr.ini");
    const test::ProcessResult r =
        RunTool(INIC_CHECK_EXECUTABLE, dir.path(), c.arguments, "C.UTF-8");
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.ends_with(test::Lines(c.err))) << r.err;
    EXPECT_EQ(test::ReadBytes(dir / "out.bin"), before);
    EXPECT_EQ(test::ReadBytes(dir / "en.ini"), en);
    EXPECT_EQ(test::ReadBytes(dir / "fr.ini"), fr);
    EXPECT_EQ(test::Listing(dir.path()), listing);
  }
}

// A write that fails says why in the system's words, with the status of a file it cannot
// write, and leaves nothing behind.
TEST(CheckAndCompile, WriteFailureSaysWhyAndLeavesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "file-size limits and the errno texts are POSIX's";
#else
  const test::ScratchDir dir;
  test::WriteBytes(dir / "in.ini", "[s]\n" + std::string(4000, 'k') + "=v\n");
  struct Case {
    const char* output;
    test::ProcessOptions options;
    const char* reason;
  } const cases[] = {
      // A full disk as the save meets it: the write fails with EFBIG.
      {"out.bin", {.file_size_limit = 1024}, "File too large"},
      {"in.ini/out.bin", {}, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const test::ProcessResult r = RunTool(INIC_CHECK_EXECUTABLE, dir.path(),
                                          {"-o", c.output, "in.ini"}, "C.UTF-8", c.options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, test::Lines(std::string("inic-check: cannot write ") + c.output + ": " +
                                 c.reason + "\n"));
    EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"in.ini"});
  }
#endif
}

}  // namespace
