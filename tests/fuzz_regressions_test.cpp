// Replays the fuzz targets' committed corpora, and every input that once found a fault, through
// the same property checks that the fuzz targets run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <inic/fuzz/properties.h>
#include <inic/ini/ini_file.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/test_support.h>

namespace fuzz {

// The target's name, for test names and messages, rather than the bytes of its check's address.
void PrintTo(const Target& target, std::ostream* out) {
  *out << target.name;
}

}  // namespace fuzz

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(FuzzReplay, EveryCorpusAndRegressionInputKeepsTheProperties) {
  const fuzz::Target target = GetParam();
  const fs::path fuzz_dir = fs::path(INIC_SOURCE_DIR) / "fuzz";
  const std::vector<fs::path> corpus = FilesIn(fuzz_dir / "corpus" / target.name);
  // An empty corpus would make this test pass without checking anything.
  ASSERT_FALSE(corpus.empty()) << "no seed inputs in " << (fuzz_dir / "corpus" / target.name);

  std::vector<fs::path> inputs = corpus;
  const std::vector<fs::path> regressions = FilesIn(fuzz_dir / "regressions" / target.name);
  inputs.insert(inputs.end(), regressions.begin(), regressions.end());
  test::ScratchDir scratch;
  for (const fs::path& input : inputs) {
    const std::vector<std::uint8_t> bytes = Contents(input);
    EXPECT_EQ(target.check(bytes, scratch.path()), "") << input;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::ValuesIn(fuzz::Targets().begin(), fuzz::Targets().end()),
                         [](const ::testing::TestParamInfo<fuzz::Target>& param) {
                           return std::string(param.param.name);
                         });

// The documents of the round-trip inputs, compiled, through the view's property: real files
// with every text shape the parser makes.
TEST(FuzzProperties, CompiledViewAnswersAsTheDocumentOnTheRoundTripInputs) {
  const fs::path fuzz_dir = fs::path(INIC_SOURCE_DIR) / "fuzz";
  std::vector<fs::path> inputs = FilesIn(fuzz_dir / "corpus" / "round_trip");
  ASSERT_FALSE(inputs.empty());
  const std::vector<fs::path> regressions = FilesIn(fuzz_dir / "regressions" / "round_trip");
  inputs.insert(inputs.end(), regressions.begin(), regressions.end());
  test::ScratchDir scratch;
  const std::u16string compiled = (scratch.path() / "compiled.bin").u16string();
  for (const fs::path& input : inputs) {
    const std::vector<std::uint8_t> text = Contents(input);
    CRaIniFile document;
    document.LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size()));
    ASSERT_TRUE(document.SaveBinary(compiled.c_str()));
    const std::vector<std::uint8_t> bytes = Contents(fs::path(compiled));
    EXPECT_EQ(fuzz::CheckCompiledView(bytes, scratch.path()), "") << input;
  }
}

// Every cut of a small complete file is refused and leaves the earlier document as it was; the
// whole file loads, and saves back to the same bytes.
TEST(FuzzProperties, CompiledLoadTellsCompleteFilesFromCutOnes) {
  test::ScratchDir scratch;
  const std::vector<std::uint8_t> example(test::kExampleDocument.begin(),
                                          test::kExampleDocument.end());
  for (std::size_t size = 0; size <= example.size(); ++size) {
    const std::vector<std::uint8_t> cut(example.begin(),
                                        example.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(fuzz::CheckCompiledLoad(cut, scratch.path()), "") << size << " bytes";
  }
}

}  // namespace
