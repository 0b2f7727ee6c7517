// The inic executable, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/ini/ordered_hash_map.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;

const std::string kOneKeyText = "\xFF\xFE" + test::Utf16LeBytes(u"[s]\r\na=1\r\n");
// A compiled document starts with its section count in four bytes, so one without sections is four
// zero bytes and nothing more. The length is given because a plain literal would end at its first
// zero.
const std::string kEmptyDocument(4, '\0');

const std::string kNewline(test::kPlatform.newline);

// Both paths are expected in full, as the program resolved them. The space before the first line
// end is part of the message.
std::string CompiledMessage(const std::string& input, const std::string& output) {
  return "Compiled from " + input + " " + kNewline + "\t to " + output + "." + kNewline;
}
std::string FailedMessage(const std::string& input) {
  return "Failed on open file " + input + "." + kNewline;
}

// A path as the bytes the program is given and prints.
std::string Bytes(const fs::path& path) {
  return test::U8(test::WidePath(path));
}

// A relative path written with slashes, in the platform's own separators.
std::string Native(std::string path) {
  const std::string separator = test::U8(test::kPlatform.separator);
  // The search goes on behind the separator just put in. Where the separator is itself a slash,
  // starting again at the same place would find it forever.
  for (std::size_t at = 0; (at = path.find('/', at)) != std::string::npos; at += separator.size()) {
    path.replace(at, 1, separator);
  }
  return path;
}

// Every entry below root, as paths relative to it with slashes, in order.
std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.push_back(test::U8(fs::relative(entry.path(), root).generic_u16string()));
  }
  // Directory iteration comes in no fixed order, so the names are sorted before tests compare them
  // with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fixture of its own and with it a new scratch directory, so a full listing shows
// exactly what one test and its runs left there. Run starts the program in that directory unless
// it is given another, which is why expected messages are built from Base().
class Inic : public ::testing::Test {
 protected:
  // The scratch directory as the current directory reports it, links resolved.
  std::string Base() const { return Bytes(fs::canonical(dir_.path())); }

  test::ProcessResult Run(const std::vector<std::string>& arguments, const fs::path& cwd = {},
                          const std::vector<std::string>& environment = {}) const {
    return test::RunProcess(INIC_EXECUTABLE, arguments, cwd.empty() ? dir_.path() : cwd,
                            {.environment = environment});
  }

  test::ScratchDir dir_;
};

TEST_F(Inic, ResolvesBothPathsAgainstTheCurrentDirectory) {
  // "@" in an argument stands for the scratch directory's absolute path.
  struct Case {
    const char* cwd;
    const char* input;
    const char* output;
    const char* resolved_input;
    const char* resolved_output;
    bool lexical_only = false;  // relies on the POSIX side's own joining of paths
  } const cases[] = {
      {"", "in.ini", "out.bin", "in.ini", "out.bin"},
      {"sub", "@/in.ini", "@/out.bin", "in.ini", "out.bin"},
      {"sub", "../in.ini", "x/../../out.bin", "in.ini", "out.bin"},
      {"sub", "@/sub/../in.ini", ".//./o.bin", "in.ini", "sub/o.bin", true},
      {"sub/deeper", "../.././/in.ini", "/../@/sub/../out.bin", "in.ini", "out.bin", true},
  };
  const std::string base = Base();
  fs::create_directories(dir_ / "sub/deeper");
  test::WriteBytes(dir_ / "in.ini", kOneKeyText);
  // Separators are converted before @ is replaced, so the base path goes in untouched. The loop
  // runs until no @ is left, so it needs a base path that holds none itself.
  const auto expand = [&](std::string text) {
    text = Native(text);
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, base);
    return text;
  };
  for (const Case& c : cases) {
    if (c.lexical_only && !test::kPlatform.lexical_path_combine) continue;
    SCOPED_TRACE(std::string(c.cwd) + ": " + c.input + " " + c.output);
    const test::ProcessResult result = Run({expand(c.input), expand(c.output)}, dir_ / c.cwd);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, CompiledMessage(base + Native("/" + std::string(c.resolved_input)),
                                          base + Native("/" + std::string(c.resolved_output))));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test::ReadBytes(dir_ / c.resolved_output), test::kExampleDocument);
    // Several cases write the same out.bin. Removing it keeps a later case from passing on the
    // file of an earlier one.
    fs::remove(dir_ / c.resolved_output);
  }
}

TEST_F(Inic, InputThatDoesNotOpenGivesTheFailureMessageAndWritesNothing) {
  fs::create_directory(dir_ / "folder");
  test::WriteBytes(dir_ / "empty.ini", "");
  // The three bytes are a UTF-8 mark with no text behind it. That counts as a failed open, just as
  // the file of no bytes does.
  test::WriteBytes(dir_ / "utf8-mark.ini", "\xEF\xBB\xBF");
  test::WriteBytes(dir_ / "real.ini", kOneKeyText);
  const std::string base = Base();
  struct Case {
    const char* input;
    std::string printed;
  };
  std::vector<Case> cases = {
      {"missing.ini", base + Native("/missing.ini")},
      {"folder", base + Native("/folder")},
      {"empty.ini", base + Native("/empty.ini")},
      {"utf8-mark.ini", base + Native("/utf8-mark.ini")},
      {"", base},  // the current directory itself
  };
  if (test::kPlatform.lexical_path_combine) {
    cases.push_back({"real.ini/", base + "/real.ini/"});  // a file is no directory
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const test::ProcessResult result = Run({c.input, Native("out/doc.bin")});
    // An input that does not open is reported on standard output and still ends with status 0,
    // unlike an output that cannot be written, which gives 1 and a line on standard error.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, FailedMessage(c.printed));
    EXPECT_EQ(result.err, "");
    // A successful run makes missing parents of the output, so this also shows that a failed open
    // leaves no directory behind.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

// A UTF-16 mark alone opens, where a UTF-8 mark alone does not. A key line ahead of any header
// belongs to no section and is dropped, so all three inputs compile to a section count of 0.
TEST_F(Inic, TextWithoutSectionsCompilesToAnEmptyDocument) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf16-mark.ini", "\xFF\xFE"},
      {"no-header.ini", "k=v\r\n"},
      {"utf16-no-header.ini", "\xFF\xFE" + test::Utf16LeBytes(u"k=v\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir_ / c.name, c.bytes);
    const test::ProcessResult result = Run({c.name, "out.bin"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              CompiledMessage(Base() + Native("/") + c.name, Base() + Native("/out.bin")));
    EXPECT_EQ(test::ReadBytes(dir_ / "out.bin"), kEmptyDocument);
  }
}

TEST_F(Inic, CreatesMissingParentDirectoriesAndIgnoresFurtherArguments) {
  test::WriteBytes(dir_ / "in.ini", kOneKeyText);
  const test::ProcessResult result = Run({"in.ini", "a/b/c/out.bin", "extra.bin", "more"});
  EXPECT_EQ(result.status, 0);
  // Printed as joined: a slash in an argument stays a slash.
  EXPECT_EQ(result.out,
            CompiledMessage(Base() + Native("/in.ini"), Base() + Native("/") + "a/b/c/out.bin"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(test::ReadBytes(dir_ / "a/b/c/out.bin"), test::kExampleDocument);
  // The full listing shows that the third and fourth arguments were not taken for further outputs,
  // and that no temporary file stays behind.
  EXPECT_EQ(Listing(dir_.path()),
            (std::vector<std::string>{"a", "a/b", "a/b/c", "a/b/c/out.bin", "in.ini"}));
}

TEST_F(Inic, FewerThanTwoPathsDoNothing) {
  test::WriteBytes(dir_ / "in.ini", kOneKeyText);
  // A single path is not compiled to some default name, whether or not it exists: in.ini is there
  // and out.bin is not, and both runs end silently with status 0.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"in.ini"}, {"out.bin"}}) {
    SCOPED_TRACE(arguments.size());
    const test::ProcessResult result = Run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"in.ini"});
  }
}

TEST_F(Inic, OutputThatCannotBeWrittenFailsWithOneLineOnStandardError) {
  test::WriteBytes(dir_ / "in.ini", kOneKeyText);
  const std::string base = Base();
  struct Case {
    std::string output;
    std::string printed;
    const char* reason;  // as the system words it; null where that depends on its language
  };
  // The first output needs only a file inside in.ini; the second would need a directory made there
  // first. Both ways of failing have to give the same reason and name the whole output path.
  std::vector<Case> cases = {
      // The parent is a file, so holds nothing.
      {Native("in.ini/doc.bin"), base + Native("/in.ini/doc.bin"), test::kPlatform.not_a_directory},
      {Native("in.ini/sub/doc.bin"), base + Native("/in.ini/sub/doc.bin"),
       test::kPlatform.not_a_directory},
  };
  if (const char16_t* full = test::kPlatform.full_device) {  // every write falls short
    // The device path is absolute, so it is printed as given, without the scratch directory in
    // front.
    cases.push_back({test::U8(full), test::U8(full), "No space left on device"});
  }
  if (test::kPlatform.lexical_path_combine) {
    // A trailing separator names a directory, which is neither made nor written as a file.
    cases.push_back({"newdir/", base + "/newdir/", "Is a directory"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const test::ProcessResult result = Run({"in.ini", c.output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    const std::string start = "inic: cannot write " + c.printed + ": ";
    // With a known reason the whole line is compared. Otherwise only its beginning is: rfind with
    // position 0 can match nowhere but at the start, so a result of 0 means that the line starts
    // with the expected text.
    if (c.reason != nullptr) {
      EXPECT_EQ(result.err, start + c.reason + kNewline);
    } else {
      EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
    }
    // Some of the outputs name in.ini as their parent, so its bytes are compared to show that the
    // failed attempt did not replace or shorten it.
    EXPECT_EQ(test::ReadBytes(dir_ / "in.ini"), kOneKeyText);
    EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"in.ini"});
  }
}

TEST_F(Inic, PathThatDoesNotFitFailsWithoutTouchingAnything) {
  test::WriteBytes(dir_ / "in.ini", kOneKeyText);
  // The name alone is already path_capacity characters long, and joining it to the current
  // directory would only lengthen it. The message therefore holds the argument as it was given,
  // not a resolved path.
  const std::string too_long(test::kPlatform.path_capacity, 'a');
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } const cases[] = {
      {{too_long, "out.bin"}, "inic: cannot read " + too_long + ": path too long" + kNewline},
      {{"in.ini", too_long}, "inic: cannot write " + too_long + ": path too long" + kNewline},
  };
  // In the second case the input is readable, yet no line about compiling appears: an output path
  // that does not fit ends the run with status 1 and an empty standard output.
  for (const Case& c : cases) {
    const test::ProcessResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"in.ini"});
  }
}

TEST_F(Inic, NamesThatAreNotUtf8ArePrintedAndUsedAsTheirBytes) {
  SKIP_UNLESS_PLATFORM_HAS(raw_byte_names);
  const std::string input = "caf\xE9-\xFF.ini";     // Latin-1, not UTF-8
  const std::string output = "\xFE\xC3/o\xFF.bin";  // a missing directory among them
  test::WriteBytes(dir_ / input, kOneKeyText);
  test::ProcessResult result = Run({input, output});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, CompiledMessage(Base() + "/" + input, Base() + "/" + output));
  EXPECT_EQ(test::ReadBytes(dir_ / output), test::kExampleDocument);

  // The failure message has to carry the raw bytes too. Neither FF can occur in UTF-8, so a
  // conversion that replaced bad bytes would show here.
  result = Run({"\xFF\xFF", output});
  EXPECT_EQ(result.out, FailedMessage(Base() + "/\xFF\xFF"));
}

TEST_F(Inic, FileWithoutByteOrderMarkIsReadInTheLocaleCodeset) {
  SKIP_UNLESS_PLATFORM_HAS(locale_codeset);
  // A Korean legacy locale of our own, so the test needs no locale installed system-wide.
  const fs::path locales = dir_ / "locales";
  fs::create_directory(locales);
  // The path stands between single quotes for the shell, so the scratch directory's path must not
  // contain one.
  const std::string command =
      "localedef -i ko_KR -f EUC-KR '" + Bytes(locales / "ko_KR.EUC-KR") + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build ko_KR.EUC-KR";

  test::WriteBytes(dir_ / "ko.ini", "[\xC7\xD1]\r\nk=\xB1\xDB\r\n");  // [한] k=글
  // LOCPATH sends the C library to the locale just built, and LC_ALL selects it for this one child
  // process; the test's own locale stays as it was.
  const test::ProcessResult result =
      Run({"ko.ini", "ko.bin"}, {}, {"LOCPATH=" + Bytes(locales), "LC_ALL=ko_KR.EUC-KR"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, CompiledMessage(Base() + "/ko.ini", Base() + "/ko.bin"));
  // Each pair of EUC-KR bytes has to become one UTF-16 unit: C7 D1 gives U+D55C and B1 DB gives
  // U+AE00.
  EXPECT_EQ(test::ReadBytes(dir_ / "ko.bin"), test::Compiled({{u"\uD55C", {{u"k", u"\uAE00"}}}}));
}

TEST_F(Inic, CompilesTheBundledExample) {
  const fs::path example = fs::absolute(fs::path(INIC_SOURCE_DIR) / "examples/strings_en.ini");
  const test::ProcessResult result = Run({Bytes(example), "strings_en.bin"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind("Compiled from ", 0), 0u) << result.out;

  CRaIniFile text;
  // The same content is reached in two ways: the text parsed in this process, and the executable's
  // compiled file loaded back. Their dumps must agree in sections, keys and values.
  ASSERT_TRUE(text.Open(test::WidePath(example).c_str()));
  EXPECT_TRUE(text.IsUnicode());
  EXPECT_NE(text.FindSection(u"Dialog.Open"), nullptr);
  CRaIniFile compiled;
  ASSERT_TRUE(compiled.LoadBinary(dir_.Wide("strings_en.bin").c_str()));
  EXPECT_EQ(test::Dump(compiled.Sections()), test::Dump(text.Sections()));
}

}  // namespace
