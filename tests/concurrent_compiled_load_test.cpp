// The load of a compiled image in runs of sections on several threads builds exactly the maps of
// the one sequential load, and refuses exactly the images it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/platform/file_api.h>
#include <inic/platform/processors.h>
#include <inic/platform/unique_handle.h>
#include <inic/stg/archive.h>
#include <inic/stg/compiled_document.h>
#include <inic/stg/memory_reader.h>
#include <inic/stg/memory_writer.h>
#include <inic/stg/parallel_load.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;

// Everything a load decides about a map: content, hashes, capacities, buckets, chains and
// whether it has a collision index.
template <class V>
void AppendState(std::string& out, const OrderedHashMap<V>& map) {
  out += " n" + std::to_string(map.Count()) + " cap" + std::to_string(map.Capacity()) + " b";
  for (const std::int32_t head : map.Buckets()) out += std::to_string(head) + ",";
  out += map.HasCollisionIndex() ? " indexed" : " plain";
  for (const auto& entry : map) {
    out += " " + std::to_string(entry.hash) + ">" + std::to_string(entry.next) + " cap" +
           std::to_string(entry.key.capacity());
  }
}

std::string State(const SectionMap& sections) {
  std::string out = test::Dump(sections);
  AppendState(out, sections);
  for (const auto& section : sections) {
    out += " |name cap" + std::to_string(section.value.name.capacity());
    AppendState(out, section.value.keys);
    for (const auto& key : section.value.keys) out += " v" + std::to_string(key.value.capacity());
  }
  return out;
}

// The sequential load's outcome: the state, or "refused", or the exception's type.
std::string Sequential(const std::string& image) {
  SectionMap sections;
  kel::stg::memory_reader reader(image.data(), image.size());
  try {
    kel::stg::serialize_map(reader, sections);
  } catch (const kel::stg::input_too_short&) {
    return "refused";
  } catch (const std::length_error&) {
    return "length_error";
  }
  return State(sections);
}

struct Split {
  unsigned threads;
  std::size_t run_bytes;
};
// One section to a run, runs of a few sections, one run for everything.
constexpr Split kSplits[] = {{2, 1}, {3, 40}, {4, 300}, {8, 4096}, {5, std::size_t{1} << 30}};

std::string InRuns(const std::string& image, Split split) {
  SectionMap sections;
  try {
    if (!kel::stg::load_sections_in_runs(sections,
                                         reinterpret_cast<const std::uint8_t*>(image.data()),
                                         image.size(), split.threads, split.run_bytes)) {
      EXPECT_TRUE(sections.Empty());
      return "refused";
    }
  } catch (const std::length_error&) {
    return "length_error";
  }
  return State(sections);
}

void ExpectSameAsSequential(const std::string& image, const std::string& what) {
  const std::string expected = Sequential(image);
  for (const Split split : kSplits) {
    ASSERT_EQ(InRuns(image, split), expected)
        << what << ": " << split.threads << " threads, runs of " << split.run_bytes;
  }
}

std::string CompiledFromText(const std::string& text_bytes) {
  CRaIniFile document;
  document.LoadFromMemory(text_bytes.data(), static_cast<std::uint32_t>(text_bytes.size()));
  SectionMap sections = document.Sections();
  kel::stg::memory_writer out;
  kel::stg::serialize_map(out, sections);
  return {reinterpret_cast<const char*>(out.data()), out.size()};
}

std::vector<std::pair<std::string, std::string>> CorpusImages() {
  std::vector<std::pair<std::string, std::string>> images;
  for (const fs::path& file :
       test::CorpusFiles(INIC_SOURCE_DIR, {"compiled_load", "compiled_view"})) {
    images.emplace_back(file.string(), test::ReadBytes(file));
  }
  for (const fs::path& file :
       test::CorpusFiles(INIC_SOURCE_DIR, {"text_file", "text_memory", "round_trip"})) {
    images.emplace_back(file.string(), CompiledFromText(test::ReadBytes(file)));
  }
  return images;
}

// Sections of 0 to 40 keys, some met twice, in a large image one far larger than the rest, and one
// whose keys
// all share a stored hash, so that its map is given a collision index.
std::string GeneratedImage(std::mt19937& random, int sections) {
  test::CompiledBytes file;
  file.U32(static_cast<std::uint32_t>(sections));
  for (int s = 0; s < sections; ++s) {
    const std::u16string name = u"s" + test::U16(std::to_string(s % (sections - 3)));
    const bool crowded = s == 1;
    const int keys = s == sections / 2 && sections > 10 ? 3000
                     : crowded                          ? 40
                                                        : static_cast<int>(random() % 41);
    file.Section(name, static_cast<std::uint32_t>(keys));
    for (int k = 0; k < keys; ++k) {
      const std::u16string key = u"k" + test::U16(std::to_string(random() % 60));
      const std::u16string value(random() % 30, u'\u00E9');
      if (crowded) {
        file.Key(0x5EED, key, value);
      } else {
        file.Key(key, value);
      }
    }
  }
  return file.str();
}

TEST(ConcurrentCompiledLoad, RunsBuildTheSequentialMaps) {
  for (const auto& [path, image] : CorpusImages()) ExpectSameAsSequential(image, path);
  std::mt19937 random(31);
  for (const int sections : {5, 40, 600}) {
    ExpectSameAsSequential(GeneratedImage(random, sections), std::to_string(sections));
  }
}

// Every cut of a small image and damaged counts and lengths deep in a large one.
TEST(ConcurrentCompiledLoad, RunsRefuseWhatTheSequentialLoadRefuses) {
  std::mt19937 random(32);
  const std::string small = GeneratedImage(random, 6);
  for (std::size_t size = 0; size <= small.size(); size += 7) {
    ExpectSameAsSequential(small.substr(0, size), "cut at " + std::to_string(size));
  }
  const std::string large = GeneratedImage(random, 300);
  for (int damage = 0; damage < 12; ++damage) {
    std::string image = large;
    const std::size_t at = random() % (image.size() - 4);
    for (std::size_t b = 0; b < 4; ++b)
      image[at + b] = static_cast<char>(random() % 4 == 0 ? 0x7F : 0xFF);
    ExpectSameAsSequential(image, "damaged at " + std::to_string(at));
  }
}

TEST(ConcurrentCompiledLoad, LargeFilesLoadOnSeveralThreadsAndSmallOnesOnOne) {
  EXPECT_EQ(kel::stg::load_threads_for(40), 1u);
  EXPECT_EQ(kel::stg::load_threads_for(std::uint64_t{64} << 20) > 1,
            inic::platform::AvailableProcessors() > 1);

  // Large enough for LoadBinary to split it: the same maps as the sequential load, and a copy
  // cut short is refused with the document left as it was.
  std::mt19937 random(33);
  std::string image;
  {
    test::CompiledBytes file;
    const int sections = 6000;
    file.U32(sections);
    for (int s = 0; s < sections; ++s) {
      file.Section(u"section " + test::U16(std::to_string(s)), 20);
      for (int k = 0; k < 20; ++k) {
        file.Key(u"key" + test::U16(std::to_string(k)),
                 std::u16string(10 + random() % 40, u'\u4E2D'));
      }
    }
    image = file.str();
  }
  EXPECT_EQ(kel::stg::load_threads_for(image.size()) > 1,
            inic::platform::AvailableProcessors() > 1);
  const test::ScratchDir dir;
  test::WriteBytes(dir / "whole.bin", image);
  test::WriteBytes(dir / "cut.bin", image.substr(0, image.size() - 3));
  CRaIniFile document;
  ASSERT_TRUE(document.LoadBinary(dir.Wide("whole.bin").c_str()));
  const std::string expected = Sequential(image);
  EXPECT_EQ(State(document.Sections()), expected);
  EXPECT_FALSE(document.LoadBinary(dir.Wide("cut.bin").c_str()));
  EXPECT_EQ(document.Sections().Count(), 6000u);
}

TEST(ConcurrentCompiledLoad, PiecesReadOnThreadsLandInPlaceAndStopWhereTheFileEnds) {
  std::mt19937 random(34);
  std::string bytes(std::size_t{5} << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  bytes.resize(bytes.size() + 12345);  // a piece shorter than the others at the end
  const test::ScratchDir dir;
  test::WriteBytes(dir / "f", bytes);
  // Asked for exactly the file, and for more than it holds, as after it shrank.
  for (const std::size_t asked : {bytes.size(), bytes.size() + (std::size_t{3} << 20)}) {
    for (const unsigned threads : {1u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message() << asked << " bytes on " << threads << " threads");
      const inic::platform::UniqueHandle file(inic::platform::CreateFileW(
          dir.Wide("f").c_str(), inic::platform::GENERIC_READ, inic::platform::FILE_SHARE_READ,
          nullptr, inic::platform::OPEN_EXISTING, inic::platform::FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(file.valid());
      std::string read(asked, 'x');
      std::size_t got = 0;
      ASSERT_TRUE(kel::stg::read_on_threads(file.get(), read.data(), asked, threads, &got));
      EXPECT_EQ(got, bytes.size());
      EXPECT_EQ(read.substr(0, got), bytes);
    }
  }
}

}  // namespace
