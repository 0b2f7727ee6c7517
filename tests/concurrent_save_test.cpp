// The save of a document encoded in runs on several threads writes exactly the bytes of the one
// sequential encoding, and leaves the document as that one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/platform/processors.h>
#include <inic/stg/compiled_document.h>
#include <inic/stg/memory_writer.h>
#include <inic/stg/parallel_save.h>
#include <inic/stg/stream_length_error.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/test_support.h>

namespace {

// The length comes from size(), so zero bytes inside the output are kept.
std::string Bytes(const kel::stg::memory_writer& out) {
  return {reinterpret_cast<const char*>(out.data()), out.size()};
}

// Saves into memory through serialize_map, the reference for the other ways of saving. The map
// comes by non-const reference because a save can change the bucket counts of empty maps, so
// callers hand in a copy of their own.
std::string Sequential(SectionMap& sections) {
  kel::stg::memory_writer out;
  kel::stg::serialize_map(out, sections);
  return Bytes(out);
}

// The content and every map's bucket count, which a save changes for empty maps.
std::string State(const SectionMap& sections) {
  // Bucket counts join the dump because maps with equal content can still differ in them.
  std::string out = test::Dump(sections) + " buckets " + std::to_string(sections.BucketCount());
  for (const auto& section : sections)
    out += " " + std::to_string(section.value.keys.BucketCount());
  return out;
}

// Every thread count and run size worth telling apart: one section to a run, runs that end
// inside sections, sections written straight by the writing thread (more than two runs' keys).
struct Split {
  unsigned threads;
  std::uint32_t run_keys;
};
constexpr Split kSplits[] = {{2, 1}, {3, 2}, {4, 5}, {7, 3}, {8, 64}};

void ExpectSameAsSequential(const std::string& text_bytes) {
  CRaIniFile document;
  document.LoadFromMemory(text_bytes.data(), static_cast<std::uint32_t>(text_bytes.size()));
  SectionMap expected = document.Sections();
  const std::string bytes = Sequential(expected);
  for (const Split split : kSplits) {
    SectionMap sections = document.Sections();
    kel::stg::memory_writer out;
    std::uint64_t reported = 0;
    kel::stg::serialize_sections_in_runs(out, sections, split.threads, split.run_keys,
                                         [&](std::uint64_t written) { reported = written; });
    ASSERT_EQ(Bytes(out), bytes) << split.threads << " threads, runs of " << split.run_keys;
    EXPECT_EQ(reported, sections.Empty() ? 0 : bytes.size());
    EXPECT_EQ(State(sections), State(expected));
  }
  if (expected.Empty()) return;
  // Each run written at its place by whichever thread encodes it.
  for (const Split split : kSplits) {
    SCOPED_TRACE(testing::Message() << split.threads << " threads, runs of " << split.run_keys);
    SectionMap sections = document.Sections();
    const kel::stg::run_layout layout =
        kel::stg::lay_out_runs(sections, split.run_keys, split.threads);
    ASSERT_EQ(layout.total, bytes.size());
    ASSERT_EQ(kel::stg::compiled_size(sections), bytes.size());
    std::string file(static_cast<std::size_t>(layout.total), '\0');
    std::vector<std::uint64_t> reported;
    // One thread writes, each piece where the one before ended: writers of one file would only
    // wait on each other in the kernel.
    const std::thread::id caller = std::this_thread::get_id();
    std::uint64_t end = 0;
    const bool written = kel::stg::write_runs_at(
        layout, sections, split.threads,
        [&](std::uint64_t offset, const void* data, std::uint32_t size) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          EXPECT_EQ(offset, end);
          end = offset + size;
          EXPECT_LE(offset + size, file.size());
          if (offset + size > file.size()) return false;
          std::memcpy(file.data() + offset, data, size);
          return true;
        },
        [&](std::uint64_t prefix) { reported.push_back(prefix); });
    ASSERT_TRUE(written);
    EXPECT_EQ(file, bytes);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), bytes.size());
    EXPECT_EQ(State(sections), State(expected));
  }
}

// Sections of 0 to 40 keys, some met twice, one far larger than the rest, and one value of
// 140 KB.
std::u16string GeneratedText(std::mt19937& random, int sections) {
  std::u16string text;
  for (int s = 0; s < sections; ++s) {
    text += u"[s" + test::U16(std::to_string(s % (sections - 10))) + u"]\n";
    const int keys = s == sections / 2 ? 3000 : static_cast<int>(random() % 41);
    // A value longer than any buffer of the save.
    if (s == sections / 3) text += u"long=" + std::u16string(70000, u'x') + u"\n";
    for (int k = 0; k < keys; ++k) {
      text += u"k" + test::U16(std::to_string(random() % 60)) + u"=" +
              std::u16string(random() % 30, u'\u00E9') + u"\n";
    }
  }
  return text;
}

TEST(ConcurrentSave, RunsWriteTheSequentialBytes) {
  for (const std::string& file : test::TextSamples(INIC_SOURCE_DIR)) ExpectSameAsSequential(file);
  // One generator with a fixed seed feeds all three sizes, so changing a size also changes the
  // texts after it.
  std::mt19937 random(23);
  for (const int sections : {11, 40, 700}) {
    ExpectSameAsSequential("\xFF\xFE" + test::Utf16LeBytes(GeneratedText(random, sections)));
  }
}

// Gives out after a number of writes, as a full disk does.
class FailingWriter final : public kel::stg::archive {
 public:
  explicit FailingWriter(int writes) : left_(writes) {}
  void serialize(void*, std::uint32_t) override {
    // The count is tested before it drops: 0 fails the first write, while 5 lets five through and
    // fails the sixth.
    if (left_-- == 0) throw kel::stg::stream_length_error();
  }
  bool is_loading() const override { return false; }

 private:
  int left_;
};

TEST(ConcurrentSave, AFailedWriteStopsEveryThreadAndLeavesTheSave) {
  std::mt19937 random(24);
  const std::string text = test::U8(GeneratedText(random, 400));
  // The text has to need more than 30 writes, or the last round would not throw.
  for (const int writes : {0, 1, 5, 30}) {
    CRaIniFile document;
    // The joined string is a temporary that lives until this call returns. The 3 added to the size
    // covers the mark in front of the text.
    document.LoadFromMemory(("\xEF\xBB\xBF" + text).data(),
                            static_cast<std::uint32_t>(text.size() + 3));
    SectionMap sections = document.Sections();
    FailingWriter out(writes);
    EXPECT_THROW(kel::stg::serialize_sections_in_runs(out, sections, 4, 8, {}),
                 kel::stg::stream_length_error)
        << writes;
  }
}

TEST(ConcurrentSave, AFailedPlacedWriteStopsEveryThreadAndIsReported) {
  std::mt19937 random(25);
  const std::string text = test::U8(GeneratedText(random, 400));
  CRaIniFile document;
  document.LoadFromMemory(("\xEF\xBB\xBF" + text).data(),
                          static_cast<std::uint32_t>(text.size() + 3));
  for (const int writes : {0, 1, 5, 30}) {
    SectionMap sections = document.Sections();
    const kel::stg::run_layout layout = kel::stg::lay_out_runs(sections, 8, 4);
    // Atomic because the callback may run on several threads at once. fetch_sub returns the old
    // value, so exactly this many calls succeed and the later ones all fail.
    std::atomic<int> left{writes};
    EXPECT_FALSE(kel::stg::write_runs_at(
        layout, sections, 4,
        [&](std::uint64_t, const void*, std::uint32_t) { return left.fetch_sub(1) > 0; }, {}))
        << writes;
  }
}

TEST(ConcurrentSave, LargeDocumentsSaveOnSeveralThreadsAndSmallOnesOnOne) {
  CRaIniFile small;
  const std::u16string few = u"[a]\nk=v\n";
  small.Parse(few.data(), static_cast<std::uint32_t>(few.size()));
  EXPECT_EQ(kel::stg::save_threads_for(small.Sections()), 1u);

  // Large enough for SaveBinary to split it; the file holds the sequential bytes.
  std::u16string text;
  for (int s = 0; s < 3000; ++s) {
    text += u"[section " + test::U16(std::to_string(s)) + u"]\r\n";
    for (int k = 0; k < 20; ++k) {
      text += u"key" + test::U16(std::to_string(k)) + u" = value " +
              test::U16(std::to_string(s * k)) + u"\r\n";
    }
  }
  CRaIniFile document;
  document.Parse(text.data(), static_cast<std::uint32_t>(text.size()));
  EXPECT_EQ(kel::stg::save_threads_for(document.Sections()) > 1,
            inic::platform::AvailableProcessors() > 1);
  const test::ScratchDir dir;
  ASSERT_TRUE(document.SaveBinary(dir.Wide("out.bin").c_str()));
  SectionMap sections = document.Sections();
  EXPECT_EQ(test::ReadBytes(dir / "out.bin"), Sequential(sections));
}

}  // namespace
