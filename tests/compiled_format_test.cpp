#include <inic/stg/compiled_format.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <inic/tests/compiled_fixture.h>

namespace {

using kel::stg::format_error;
using kel::stg::utf16_bytes;

// Writes down every call of a walk, with the bytes left after each record it is given.
struct Recorder {
  std::size_t size = 0;
  std::vector<std::string> calls;
  std::optional<format_error> error;
  int errors = 0;
  // The call at which to stop the walk, or -1.
  int stop_at = -1;
  bool check_hashes = true;

  bool Go() const { return static_cast<int>(calls.size()) != stop_at + 1; }
  bool on_sections(std::uint32_t count) {
    calls.push_back("sections " + std::to_string(count));
    return Go();
  }
  bool on_section(std::uint32_t index, std::size_t offset, std::uint32_t hash, utf16_bytes key,
                  utf16_bytes name, std::uint32_t key_count) {
    if (check_hashes) {
      EXPECT_EQ(hash, kel::stg::hash_of(key));
    }
    calls.push_back("section " + std::to_string(index) + " at " + std::to_string(offset) + " " +
                    test::U8(key.to_string()) + "/" + test::U8(name.to_string()) + " keys " +
                    std::to_string(key_count));
    return Go();
  }
  bool on_key(std::uint32_t section, std::uint32_t index, std::size_t offset, std::uint32_t hash,
              utf16_bytes key, utf16_bytes value) {
    if (check_hashes) {
      EXPECT_EQ(hash, kel::stg::hash_of(key));
    }
    calls.push_back("key " + std::to_string(section) + "." + std::to_string(index) + " at " +
                    std::to_string(offset) + " " + test::U8(key.to_string()) + "=" +
                    test::U8(value.to_string()));
    return Go();
  }
  void on_error(const format_error& e) {
    error = e;
    ++errors;
  }
};

// Section s holding a = 1, and section "tt" holding b = "xy" and c = "": 40 + 56 bytes.
test::CompiledBytes Sample() {
  test::CompiledBytes file;
  file.U32(2).Section(u"s", 1).Key(u"a", u"1").Section(u"tt", 2).Key(u"b", u"xy").Key(u"c", u"");
  return file;
}

// Walks the bytes from an odd address, which the walk must not mind.
Recorder Walk(const std::string& bytes, std::size_t* end = nullptr, int stop_at = -1,
              kel::stg::count_check counts = kel::stg::count_check::bounded) {
  std::vector<std::uint8_t> shifted(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
  Recorder recorder;
  recorder.stop_at = stop_at;
  const bool complete =
      kel::stg::walk_records(shifted.data() + 1, bytes.size(), recorder, end, counts);
  EXPECT_EQ(complete, recorder.errors == 0 && stop_at == -1);
  return recorder;
}

TEST(CompiledFormat, WalksEveryRecordInOrderWithItsOffset) {
  const std::string file = Sample().str() + "junk";
  std::size_t end = 0;
  const Recorder walk = Walk(file, &end);
  EXPECT_EQ(walk.calls, (std::vector<std::string>{
                            "sections 2",
                            "section 0 at 4 s/s keys 1",
                            "key 0.0 at 24 a=1",
                            "section 1 at 40 tt/tt keys 2",
                            "key 1.0 at 64 b=xy",
                            "key 1.1 at 82 c=",
                        }));
  EXPECT_EQ(end, file.size() - 4);
  // A visitor's false ends the walk there, without an error.
  const Recorder stopped = Walk(file, nullptr, 2);
  EXPECT_EQ(stopped.calls.size(), 3u);
  EXPECT_EQ(stopped.errors, 0);
}

// Every cut names the field where the bytes run out, at the file's size, and the walk gives the
// visitor no record past the cut and no count that the bytes left cannot hold.
TEST(CompiledFormat, NamesTheFieldWhereTheBytesEnd) {
  const std::string file = Sample().str();
  const std::pair<std::size_t, const char*> cuts[] = {
      {0, "the section count"},
      {3, "the section count"},
      {4, "the hash of section 1"},  // the count of 2 does not fit: found by walking on
      {9, "the length of the key of section 1"},
      {13, "the key of section 1"},
      {15, "the length of the name of section 1"},
      {19, "the name of section 1"},
      {22, "the key count of section 1"},
      {26, "the hash of key 1 of section 1"},
      {30, "the length of key 1 of section 1"},
      {33, "key 1 of section 1"},
      {35, "the length of the value of key 1 of section 1"},
      {39, "the value of key 1 of section 1"},
      {40, "the hash of section 2"},
      {93, "the length of the value of key 2 of section 2"},
  };
  for (const auto& [size, field] : cuts) {
    const Recorder walk = Walk(file.substr(0, size));
    ASSERT_EQ(walk.errors, 1) << size;
    EXPECT_EQ(walk.error->message(),
              "file ends too soon at byte " + std::to_string(size) + ", in " + field);
    EXPECT_FALSE(walk.error->too_long);
  }
  // Every cut is an error, and only the complete records before it are walked.
  const Recorder whole = Walk(file);
  for (std::size_t size = 0; size < file.size(); ++size) {
    const Recorder walk = Walk(file.substr(0, size));
    EXPECT_EQ(walk.errors, 1) << size;
    ASSERT_LE(walk.calls.size(), whole.calls.size());
    for (std::size_t i = 0; i < walk.calls.size(); ++i) EXPECT_EQ(walk.calls[i], whole.calls[i]);
  }
}

TEST(CompiledFormat, RefusesCountsBeyondTheBytesBeforeGivingThem) {
  test::CompiledBytes sections;  // 2^32 - 1 sections in 24 bytes
  sections.U32(0xFFFFFFFF).Section(u"s", 0);
  Recorder walk = Walk(sections.str());
  EXPECT_TRUE(walk.calls.empty());
  EXPECT_EQ(walk.error->message(), "file ends too soon at byte 24, in the hash of section 2");

  test::CompiledBytes keys;  // a key count that 12 bytes cannot hold
  keys.U32(1).Section(u"s", 2).Key(u"a", u"");
  walk = Walk(keys.str());
  EXPECT_EQ(walk.calls, std::vector<std::string>{"sections 1"});
  EXPECT_EQ(walk.error->message(),
            "file ends too soon at byte 38, in the hash of key 2 of section 1");

  // Taken as stored, the counts reach the visitor, and so does every record before the cut; the
  // error is the same.
  walk = Walk(keys.str(), nullptr, -1, kel::stg::count_check::as_stored);
  EXPECT_EQ(walk.calls, (std::vector<std::string>{"sections 1", "section 0 at 4 s/s keys 2",
                                                  "key 0.0 at 24 a="}));
  EXPECT_EQ(walk.error->message(),
            "file ends too soon at byte 38, in the hash of key 2 of section 1");
}

// A visitor that leaves on_key to record_visitor, whose key records the walk only checks.
struct SectionRecorder : kel::stg::record_visitor {
  std::vector<std::string> calls;
  std::optional<format_error> error;
  bool on_section(std::uint32_t index, std::size_t offset, std::uint32_t, utf16_bytes, utf16_bytes,
                  std::uint32_t key_count) {
    calls.push_back("section " + std::to_string(index) + " at " + std::to_string(offset) +
                    " keys " + std::to_string(key_count));
    return true;
  }
  void on_error(const format_error& e) { error = e; }
};

// Checking key records without visiting them refuses, ends and names damage exactly as visiting
// them does: every cut of the sample, and every length field of a key record set to values just
// past the bytes, far past them and beyond max_string_units.
TEST(CompiledFormat, AWalkThatSkipsKeysFindsWhatAFullWalkFinds) {
  const std::string sample = Sample().str() + "junk";
  std::vector<std::string> files;
  for (std::size_t size = 0; size <= sample.size(); ++size) files.push_back(sample.substr(0, size));
  // The key and value lengths of the three key records: 28, 34; 68, 74; 86, 92.
  for (const std::size_t at : {28u, 34u, 68u, 74u, 86u, 92u}) {
    for (const std::uint32_t units : {0u, 1u, 2u, 3u, 7u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      std::string file = sample;
      for (std::size_t i = 0; i < 4; ++i) file[at + i] = static_cast<char>(units >> (8 * i));
      files.push_back(file);
    }
  }
  for (const auto counts : {kel::stg::count_check::bounded, kel::stg::count_check::as_stored}) {
    for (const std::string& file : files) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
      Recorder full;
      full.check_hashes = false;
      std::size_t full_end = 0;
      const bool full_walked = kel::stg::walk_records(bytes, file.size(), full, &full_end, counts);
      SectionRecorder skipping;
      std::size_t end = 0;
      const bool walked = kel::stg::walk_records(bytes, file.size(), skipping, &end, counts);
      ASSERT_EQ(walked, full_walked) << file.size();
      EXPECT_EQ(end, full_end) << file.size();
      ASSERT_EQ(skipping.error.has_value(), full.error.has_value()) << file.size();
      if (full.error) {
        EXPECT_EQ(skipping.error->message(), full.error->message());
        EXPECT_EQ(skipping.error->too_long, full.error->too_long);
      }
      std::vector<std::string> sections;
      for (const std::string& call : full.calls) {
        if (call.starts_with("section ")) {
          sections.push_back(call.substr(0, call.find(' ', call.find(" at ") + 4)) + " keys " +
                             call.substr(call.rfind(' ') + 1));
        }
      }
      EXPECT_EQ(skipping.calls, sections) << file.size();
    }
  }
}

}  // namespace
