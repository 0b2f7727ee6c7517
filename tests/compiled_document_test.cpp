/*
 * Checks the binary form of a CRaIniFile, from the bytes that a save writes to what a load makes
 * of whole, cut or forged files. Documents built by Fill go through SaveBinary and LoadBinary and
 * are compared by their dumps, by raw bytes or by Snapshot where a failure must change nothing.
 * Below that level, serialize_map and IniSection::serialize are run directly over a file writer, a
 * buffered reader and CallersReader. In these tests a load that fails returns false, while a save
 * that fails throws stream_length_error. A FileCallRecorder counts or limits file transfers while
 * it is in scope.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/platform/processors.h>
#include <inic/stg/archive.h>
#include <inic/stg/archive_writer.h>
#include <inic/stg/bin_file.h>
#include <inic/stg/buffered_reader.h>
#include <inic/stg/compiled_document.h>
#include <inic/stg/directories.h>
#include <inic/tests/allocation_counter.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/file_call_recorder.h>
#include <inic/tests/ini_dump.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;
using kel::stg::stream_length_error;

using test::SectionContent;

// Adds to whatever the document already holds, in the order given, which is also the order of the
// records in a saved file. Sizes are passed explicitly, so a name or value may be empty.
void Fill(CRaIniFile& doc, const std::vector<SectionContent>& sections) {
  for (const auto& s : sections) {
    IniSection* section = doc.AddSection(s.name.data(), static_cast<std::uint32_t>(s.name.size()));
    for (const auto& [key, value] : s.keys) {
      doc.AddKey(key.data(), static_cast<std::uint32_t>(key.size()), value.data(),
                 static_cast<std::uint32_t>(value.size()), section);
    }
  }
}

// The names are all different, key0 with "value 0" and so on, so a section filled from this holds
// exactly count keys.
std::vector<std::pair<std::u16string, std::u16string>> NumberedKeys(int count) {
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  for (int i = 0; i < count; ++i) {
    keys.emplace_back(test::U16("key" + std::to_string(i)),
                      test::U16("value " + std::to_string(i)));
  }
  return keys;
}

// Content, stored hashes and bucket counts: everything a load may change.
std::string Snapshot(const CRaIniFile& doc) {
  std::string out = test::Dump(doc) + " | buckets " + std::to_string(doc.Sections().BucketCount());
  for (const auto& section : doc.Sections()) {
    out +=
        " " + std::to_string(section.hash) + "/" + std::to_string(section.value.keys.BucketCount());
    for (const auto& key : section.value.keys) out += "," + std::to_string(key.hash);
  }
  return out;
}

// Gives each test a scratch directory of its own. Save writes a document and returns the bytes
// that reached the disk, and File stores given bytes and returns the path to load. Both reuse a
// default name, so a second call without a name replaces the earlier file.
class CompiledDocumentTest : public ::testing::Test {
 protected:
  std::u16string Path(std::string_view name) const { return dir_.Wide(name); }
  // The document is not const because saving changes it: maps without entries lose their buckets.
  std::string Save(CRaIniFile& doc, std::string_view name = "doc.bin") {
    EXPECT_TRUE(doc.SaveBinary(Path(name).c_str()));
    return test::ReadBytes(dir_ / name);
  }
  std::u16string File(std::string_view bytes, std::string_view name = "in.bin") {
    test::WriteBytes(dir_ / name, bytes);
    return Path(name);
  }

  test::ScratchDir dir_;
};

// --- the bytes written ------------------------------------------------------------------------

TEST(CompiledFixture, TheExampleIsWhatTheBuilderMakesAndTheCorporaHold) {
  // The fuzz corpora hold copies of this document, so a change of format must also update both
  // example files.
  EXPECT_EQ(test::Compiled({{u"s", {{u"a", u"1"}}}}), test::kExampleDocument);
  for (const char* target : {"compiled_load", "compiled_view"}) {
    EXPECT_EQ(test::ReadBytes(fs::path(INIC_SOURCE_DIR) / "fuzz" / "corpus" / target / "example"),
              test::kExampleDocument)
        << target;
  }
}

TEST_F(CompiledDocumentTest, EmptyDocumentIsFourZeroBytesAndLosesItsBuckets) {
  CRaIniFile doc;
  // A new document starts with buckets, so the zero seen after the save is the save's own doing.
  ASSERT_GT(doc.Sections().BucketCount(), 0u);
  EXPECT_EQ(Save(doc), std::string(4, '\0'));
  EXPECT_EQ(doc.Sections().BucketCount(), 0u);

  CRaIniFile loaded;
  // Old content makes sure that loading a count of zero really empties the document.
  Fill(loaded, {{u"old", {{u"k", u"v"}}}});
  EXPECT_TRUE(loaded.LoadBinary(Path("doc.bin").c_str()));
  EXPECT_EQ(loaded.GetSectionCount(), 0);
  EXPECT_EQ(loaded.Sections().BucketCount(), 0u);
}

TEST_F(CompiledDocumentTest, ExampleDocumentIsTheFortyBytesInTwelveTransfers) {
  CRaIniFile doc;
  Fill(doc, {{u"s", {{u"a", u"1"}}}});
  {
    test::FileCallRecorder calls;
    EXPECT_EQ(Save(doc), test::kExampleDocument);
    // The 40 bytes are the section count (4), the section's hash (4), key (4+2), name (4+2) and
    // key count (4), then the key's hash (4), name (4+2) and value (4+2). Each string is a 32-bit
    // length in units followed by two bytes per unit.
    EXPECT_EQ(calls.writes(), std::vector<std::uint32_t>{40});  // one block
  }

  // Over the unbuffered writer the same routine makes one write per field.
  SectionMap sections = doc.Sections();
  {
    kel::stg::bin_file out(Path("fields.bin").c_str(), kel::stg::open_mode::create);
    kel::stg::archive_writer<kel::stg::bin_file> writer(out);
    test::FileCallRecorder calls;
    kel::stg::serialize_map(writer, sections);
    EXPECT_EQ(calls.writes(), (std::vector<std::uint32_t>{4, 4, 4, 2, 4, 2, 4, 4, 4, 2, 4, 2}));
  }
  EXPECT_EQ(test::ReadBytes(dir_ / "fields.bin"), test::kExampleDocument);

  // A section's own routine, through the abstract archive: its name, then its key map.
  {
    kel::stg::bin_file out(Path("section.bin").c_str(), kel::stg::open_mode::create);
    kel::stg::archive_writer<kel::stg::bin_file> writer(out);
    kel::stg::archive& base = writer;
    // The section is already in the copied map, so this finds it and inserts nothing.
    sections.FindOrInsert(u"s").serialize(base);
  }
  // Offset 14 skips the section count, the hash, the key length and the one-unit key (4+4+4+2),
  // which belong to the map and not to the section.
  EXPECT_EQ(test::ReadBytes(dir_ / "section.bin"), test::kExampleDocument.substr(14));
}

TEST_F(CompiledDocumentTest, SizeFollowsTheFormulaAndLoadThenSaveGivesTheSameBytes) {
  const std::vector<SectionContent> content = {
      {u"three", {{u"a", u"1"}, {u"empty", u""}, {u"\u4E2D", u"\u00E9t\u00E9"}}},
      {u"no keys", {}},
      {u"nine", NumberedKeys(9)},
      {u"", {{u"k", u"v"}}},
  };
  CRaIniFile doc;
  Fill(doc, content);
  // Starts with the 4 bytes of the section count.
  std::size_t expected = 4;
  for (const auto& s : content) {
    // A section has four 32-bit fields: hash, key length, name length and key count. Its name
    // appears twice, once as the map's key and once as the section's own name. For the example
    // document the sums are 4 + (16+2+2) + (12+2+2) = 40.
    expected += 16 + 2 * s.name.size() + 2 * s.name.size();
    for (const auto& [key, value] : s.keys) expected += 12 + 2 * key.size() + 2 * value.size();
  }
  const std::string bytes = Save(doc);
  EXPECT_EQ(bytes.size(), expected);
  // The section without keys lost its buckets; the others kept theirs.
  EXPECT_EQ(doc.FindSection(u"no keys")->keys.BucketCount(), 0u);
  EXPECT_EQ(doc.FindSection(u"three")->keys.BucketCount(), 4u);

  CRaIniFile loaded;
  ASSERT_TRUE(loaded.LoadBinary(Path("doc.bin").c_str()));
  EXPECT_EQ(test::Dump(loaded), test::Dump(doc));
  // Equal bytes after a load and a second save show that order and stored hashes survive too,
  // which the dump alone need not tell.
  EXPECT_EQ(Save(loaded, "again.bin"), bytes);
}

// --- loading ----------------------------------------------------------------------------------

TEST_F(CompiledDocumentTest, LoadedMapsHaveExactlyTheBucketsTheirCountsCallFor) {
  CRaIniFile doc;
  std::vector<SectionContent> content = {
      {u"three", NumberedKeys(3)}, {u"nine", NumberedKeys(9)}, {u"none", {}}};
  // Six more sections bring the total to nine.
  for (int i = 0; i < 6; ++i) content.push_back({test::U16("s" + std::to_string(i)), {}});
  Fill(doc, content);
  Save(doc);

  CRaIniFile loaded;
  ASSERT_TRUE(loaded.LoadBinary(Path("doc.bin").c_str()));
  EXPECT_EQ(loaded.Sections().BucketCount(), 16u);  // 9 sections
  EXPECT_EQ(loaded.FindSection(u"three")->keys.BucketCount(), 4u);
  EXPECT_EQ(loaded.FindSection(u"nine")->keys.BucketCount(), 16u);
  EXPECT_EQ(loaded.FindSection(u"none")->keys.BucketCount(), 0u);
  // The rebuilt chains find every key, and a map without buckets takes new keys.
  EXPECT_EQ(loaded.GetString(u"nine", u"key8"), u"value 8");
  EXPECT_EQ(loaded.GetString(u"three", u"key0"), u"value 0");
  // Adding to a map that was loaded without buckets must create them first; the check below
  // expects 4.
  loaded.AddKey(u"k", 1, u"v", 1, loaded.FindSection(u"none"));
  EXPECT_EQ(loaded.GetString(u"none", u"k"), u"v");
  EXPECT_EQ(loaded.FindSection(u"none")->keys.BucketCount(), 4u);
}

// The two documents share section names but differ in order and keys, so a load that merged would
// show the old key, the old order or the extra sections.
TEST_F(CompiledDocumentTest, LoadReplacesWhatTheDocumentHeld) {
  CRaIniFile two;
  Fill(two, {{u"b", {{u"x", u"1"}}}, {u"a", {}}});
  Save(two);

  CRaIniFile doc;
  Fill(doc, {{u"a", {{u"old", u"o"}}}, {u"b", {{u"y", u"2"}}}, {u"c", {}}, {u"d", {}}, {u"e", {}}});
  ASSERT_TRUE(doc.LoadBinary(Path("doc.bin").c_str()));
  EXPECT_EQ(test::Dump(doc), R"("b"{"x":"1"} "a"{})");
  EXPECT_EQ(doc.Sections().BucketCount(), 4u);
}

// A load does not recompute hashes. A file with wrong or repeated ones still loads, and only
// lookups by name show the effect.
TEST_F(CompiledDocumentTest, StoredHashesAreTakenAsTheyStand) {
  const std::u16string s = u"s";
  {
    // A section whose stored hash is not its key's: there by index, not by name.
    const auto path =
        File(test::CompiledBytes().U32(1).U32(0x12345678u).Str(s).Str(s).U32(0).str());
    CRaIniFile doc;
    ASSERT_TRUE(doc.LoadBinary(path.c_str()));
    EXPECT_EQ(doc.GetSectionCount(), 1);
    EXPECT_EQ(*doc.GetSectionName(0), s);
    // The lookup hashes "s" itself and so does not match the stored 0x12345678.
    EXPECT_EQ(doc.FindSection(u"s"), nullptr);
    EXPECT_EQ(doc.Sections().At(0).hash, 0x12345678u);
  }
  {
    // The same key twice: both load, and a lookup finds the later one.
    const std::string bytes = test::CompiledBytes()
                                  .U32(2)
                                  .U32(HashWide(s))
                                  .Str(s)
                                  .Str(u"first")
                                  .U32(1)
                                  .Key(u"k", u"1")
                                  .U32(HashWide(s))
                                  .Str(s)
                                  .Str(u"second")
                                  .U32(1)
                                  .Key(u"k", u"2")
                                  .str();
    CRaIniFile doc;
    ASSERT_TRUE(doc.LoadBinary(File(bytes).c_str()));
    EXPECT_EQ(doc.GetSectionCount(), 2);
    EXPECT_EQ(doc.FindSection(u"s")->name, u"second");
    EXPECT_EQ(doc.GetString(u"s", u"k"), u"2");
    // Both records are written back in their order, though only the later one can be found by
    // name.
    EXPECT_EQ(Save(doc), bytes);
  }
}

// A load reads as many records as the counts announce and does not require the file to end there.
TEST_F(CompiledDocumentTest, BytesAfterTheLastRecordAreIgnored) {
  const auto path = File(test::kExampleDocument + "trailing bytes");
  CRaIniFile doc;
  ASSERT_TRUE(doc.LoadBinary(path.c_str()));
  EXPECT_EQ(test::Dump(doc), R"("s"{"a":"1"})");
}

TEST_F(CompiledDocumentTest, FileEndingBeforeItsRecordsLeavesTheDocumentUnchanged) {
  CRaIniFile source;
  Fill(source,
       {{u"first", {{u"k", u"v"}, {u"empty", u""}}}, {u"bare", {}}, {u"x", {{u"y", u"z"}}}});
  const std::string bytes = Save(source);
  // Runs from an empty file to one that lacks only its last byte. A cut exactly between two
  // records must fail as well, because the section count still promises three.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    CRaIniFile doc;
    Fill(doc, {{u"kept", {{u"a", u"b"}}}, {u"also", {}}});
    // The snapshot also holds hashes and bucket counts, so a load that altered the maps and then
    // put the content back would be noticed.
    const std::string before = Snapshot(doc);
    EXPECT_FALSE(doc.LoadBinary(File(bytes.substr(0, cut)).c_str()));
    EXPECT_EQ(Snapshot(doc), before);
  }
  // The uncut bytes do load, so the failures above come from the cuts.
  CRaIniFile whole;
  EXPECT_TRUE(whole.LoadBinary(File(bytes).c_str()));
  EXPECT_EQ(test::Dump(whole), test::Dump(source));
}

TEST_F(CompiledDocumentTest, HugeCountsAndLengthsInAShortFileFailWithoutSizingAnything) {
  const std::u16string s = u"s";
  // Starts a map of one section and stops after its hash, so the next field a case adds is the key
  // length.
  const auto section = [&] { return test::CompiledBytes().U32(1).U32(HashWide(s)); };
  // Lengths count units of two bytes. 0x7FFFFFFF units are 0xFFFFFFFE bytes, which still fits the
  // 32-bit size of one transfer, while 0x80000000 units do not. The second case announces two
  // sections but carries only the example's one.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"section count", test::CompiledBytes().U32(0xFFFFFFFFu).str()},
      {"section count beyond the records",
       test::CompiledBytes().U32(2).str() + test::kExampleDocument.substr(4)},
      {"key length", section().U32(0xFFFFFFFFu).str()},
      {"key length at the transfer limit", section().U32(0x7FFFFFFFu).str()},
      {"name length", section().Str(s).U32(0x40000000u).str()},
      {"key count", section().Str(s).Str(s).U32(0xFFFFFFFFu).str()},
      {"value length", section().Str(s).Str(s).U32(1).U32(1).Str(u"k").U32(0x80000000u).str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CRaIniFile doc;
    Fill(doc, {{u"kept", {{u"a", u"b"}}}});
    const std::string before = Snapshot(doc);
    EXPECT_FALSE(doc.LoadBinary(File(c.bytes).c_str()));
    EXPECT_EQ(Snapshot(doc), before);
  }
}

// Any reading archive bounds what it reads, not only the one a load makes: a plain reader, seen
// as an archive, refuses every count and length that the rest of its file cannot hold, and
// sizes nothing beyond the bytes present.
TEST_F(CompiledDocumentTest, PlainReaderRefusesCountsBeyondItsFileWhateverItIsSeenAs) {
  const std::u16string s = u"s";
  const std::string key = test::CompiledBytes().Key(u"k", u"value").str();
  // One section as IniSection::serialize reads it: name, key count and two keys. The map below
  // puts its own count, the hash and the key in front.
  const std::string body = test::CompiledBytes().Str(s).U32(2).str() + key +
                           test::CompiledBytes().Key(u"k2", u"v").str();
  const std::string map = test::CompiledBytes().U32(1).U32(HashWide(s)).Str(s).str() + body;
  struct Case {
    std::string what;
    bool whole_map;  // serialize_map over a section map, else IniSection::serialize
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"section count", true, test::CompiledBytes().U32(0xFFFFFFFFu).str()},
      {"key length at the transfer limit", true,
       test::CompiledBytes().U32(1).U32(1).U32(0x7FFFFFFFu).str()},
      {"name length", false, test::CompiledBytes().U32(0x40000000u).str()},
      {"key count", false, test::CompiledBytes().Str(s).U32(0xFFFFFFFFu).str()},
      {"value length", false,
       test::CompiledBytes().Str(s).U32(1).U32(1).Str(u"k").U32(0x80000000u).str()},
  };
  // Every way of cutting a real record short.
  for (std::size_t size = 0; size < map.size(); ++size) {
    cases.push_back({"map cut to " + std::to_string(size), true, map.substr(0, size)});
  }
  // The shorter record is cut at each length as well, since a section can be read without a map
  // around it.
  for (std::size_t size = 0; size < body.size(); ++size) {
    cases.push_back({"section cut to " + std::to_string(size), false, body.substr(0, size)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kel::stg::bin_file file(File(c.bytes).c_str(), kel::stg::open_mode::read);
    kel::stg::buffered_reader reader(file);
    // Through this reference the routines see only the abstract type, yet they must still find the
    // limit that the reader knows.
    kel::stg::archive& archive = reader;
    SectionMap sections;
    IniSection section;
    bool refused = false;
    {
#ifndef _WIN32
      // The scope opens after the file and reader are set up, so it measures the reading alone.
      const test::AllocationScope allocations;
#endif
      try {
        if (c.whole_map) {
          kel::stg::serialize_map(archive, sections);
        } else {
          section.serialize(archive);
        }
      } catch (const kel::stg::input_too_short&) {
        refused = true;
      }
#ifndef _WIN32
      // For the four bytes of the section count case the limit is 64 + 32 = 96 bytes, so a buffer
      // sized from the forged count would stand out.
      EXPECT_LE(allocations.largest(), 64 + 8 * c.bytes.size());
#endif
    }
    // A cut inside a fixed-size field reads past the end, which the reader tells.
    EXPECT_TRUE(refused || reader.exhausted());
  }
  // The whole records read as they were written.
  for (const bool whole_map : {true, false}) {
    const std::string& bytes = whole_map ? map : body;
    kel::stg::bin_file file(File(bytes).c_str(), kel::stg::open_mode::read);
    kel::stg::buffered_reader reader(file);
    kel::stg::archive& archive = reader;
    SectionMap sections;
    IniSection section;
    if (whole_map) {
      kel::stg::serialize_map(archive, sections);
    } else {
      section.serialize(archive);
    }
    // Reading right up to the last byte does not count as reading past the end.
    EXPECT_FALSE(reader.exhausted());
    EXPECT_EQ(whole_map
                  ? test::Dump(sections)
                  : test::Quote(section.name) + "{" + std::to_string(section.keys.Count()) + "}",
              whole_map ? R"("s"{"k":"value","k2":"v"})" : R"("s"{2})");
  }
}

// An archive as a caller writes one, with the two operations of the interface and nothing
// else: it reads from memory, counts what it delivers and raises its own error at the end.
class CallersReader final : public kel::stg::archive {
 public:
  // Derives from nothing, so a handler for the library's own exceptions does not catch it.
  struct End {};
  explicit CallersReader(std::string bytes) : bytes_(std::move(bytes)) {}
  void serialize(void* data, std::uint32_t size) override {
    // Written as a subtraction so that it cannot overflow: delivered_ is at most the size of
    // bytes_. A request that does not fit delivers nothing and leaves the count as it was.
    if (size > bytes_.size() - delivered_) throw End{};
    // memcpy must not be given a null pointer even for zero bytes, so empty transfers skip it.
    if (size != 0) std::memcpy(data, bytes_.data() + delivered_, size);
    delivered_ += size;
  }
  bool is_loading() const override { return true; }
  std::size_t delivered() const { return delivered_; }

 private:
  std::string bytes_;
  std::size_t delivered_ = 0;
};

TEST_F(CompiledDocumentTest, CallersOwnArchiveLoadsADocument) {
  CRaIniFile doc;
  // The long value takes 140000 bytes, and the empty value and the section without keys cover zero
  // lengths and counts.
  Fill(doc, {{u"three", {{u"a", u"1"}, {u"empty", u""}, {u"long", std::u16string(70000, u'x')}}},
             {u"no keys", {}},
             {u"nine", NumberedKeys(9)}});
  const std::string bytes = Save(doc);
  // Through the abstract archive and as its own type: the routines find no bound either way.
  for (const bool abstract : {true, false}) {
    SCOPED_TRACE(abstract);
    CallersReader reader(bytes);
    SectionMap sections;
    if (abstract) {
      kel::stg::archive& archive = reader;
      kel::stg::serialize_map(archive, sections);
    } else {
      kel::stg::serialize_map(reader, sections);
    }
    // The routines took the whole input and asked for nothing beyond it, as any further request
    // would have thrown End.
    EXPECT_EQ(reader.delivered(), bytes.size());
    EXPECT_EQ(test::Dump(sections), test::Dump(doc.Sections()));
    EXPECT_EQ(sections.BucketCount(), BucketCountFor(3));
    EXPECT_EQ(sections.At(2).value.keys.BucketCount(), BucketCountFor(9));
  }
  // The 22 bytes skipped are the section count, the hash, the key length and the five units of
  // "three" (4+4+4+10).
  CallersReader reader(bytes.substr(22));  // the first section's name onwards
  IniSection section;
  section.serialize(reader);
  EXPECT_EQ(test::Quote(section.name) + "{" + std::to_string(section.keys.Count()) + "}",
            R"("three"{3})");
}

#ifndef _WIN32
// Over a reader that cannot tell how much input is left, a forged count or length takes memory
// only in proportion to the bytes that arrive; so does a large honest file.
TEST_F(CompiledDocumentTest, CallersArchiveKeepsMemoryInProportionToWhatItDelivered) {
  const std::u16string s = u"s";
  const auto section = [&] { return test::CompiledBytes().U32(1).U32(HashWide(s)); };
  test::CompiledBytes many_sections;
  many_sections.U32(200000);
  // An empty section is 16 bytes of input, so 200000 of them make about 3.2 MB. They are honest
  // records, and a map entry is far larger than its input, which tests the proportion from the
  // other side.
  for (int i = 0; i < 200000; ++i) many_sections.U32(HashWide(u"")).Str(u"").Str(u"").U32(0);
  test::CompiledBytes many_keys = section().Str(s).Str(s);
  many_keys.U32(200000);
  // An empty key is the smallest record, with 12 bytes: its hash and two zero lengths.
  for (int i = 0; i < 200000; ++i) many_keys.Key(u"", u"");
  const struct {
    const char* what;
    bool whole_map;  // serialize_map over a section map, else IniSection::serialize
    std::string bytes;
  } cases[] = {
      {"section count", true, test::CompiledBytes().U32(0xFFFFFFFFu).str()},
      {"section count beyond the records", true,
       test::CompiledBytes().U32(0xFFFFFFFFu).str() + test::kExampleDocument.substr(4)},
      {"key length at the transfer limit", true, section().U32(0x7FFFFFFFu).str()},
      {"key length beyond it", true, section().U32(0x80000000u).str()},
      {"key count", true, section().Str(s).Str(s).U32(0xFFFFFFFFu).Key(u"k", u"v").str()},
      {"name length", false, test::CompiledBytes().U32(0x40000000u).Str(u"abc").str()},
      {"key count of a section", false, test::CompiledBytes().Str(s).U32(0xFFFFFFFFu).str()},
      {"200000 empty sections", true, many_sections.str()},
      {"200000 empty keys", true, many_keys.str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CallersReader reader(c.bytes);
    kel::stg::archive& archive = reader;
    SectionMap sections;
    IniSection record{IniSection::Unreserved{}};
    std::size_t peak = 0;
    {
      const test::AllocationScope allocations;
      // The forged cases may end with the reader's End or with std::length_error, and the honest
      // ones finish. Either way only the memory is judged here, so both exceptions are swallowed.
      try {
        if (c.whole_map) {
          kel::stg::serialize_map(archive, sections);
        } else {
          record.serialize(archive);
        }
      } catch (const CallersReader::End&) {
      } catch (const std::length_error&) {
      }
      // Taken while the scope is still open, after the routines have returned or thrown.
      peak = allocations.peak();
    }
    // The limit is 16 bytes for each byte delivered plus 1 MiB. A forged section count that
    // delivers only its own four bytes may thus use hardly more than 1 MiB.
    EXPECT_LE(peak, 16 * reader.delivered() + (std::size_t{1} << 20));
  }
}
#endif

TEST_F(CompiledDocumentTest, FileThatYieldsLessThanItsSizeFailsTheLoad) {
  // As when the file shrinks while it is read.
  const auto path = File(test::kExampleDocument);
  CRaIniFile doc;
  Fill(doc, {{u"kept", {}}});
  const std::string before = Snapshot(doc);
  test::FileCallRecorder calls;
  // The file's size still says 40 bytes, so its counts look possible. Reading stops at 30, inside
  // the length of the key's name.
  calls.LimitReads(30);
  EXPECT_FALSE(doc.LoadBinary(path.c_str()));
  EXPECT_EQ(Snapshot(doc), before);
}

TEST_F(CompiledDocumentTest, LoadOfWhatCannotBeOpenedFails) {
  // A directory exists but is not a file to read, so its load must fail just like that of a
  // missing path.
  fs::create_directory(dir_ / "folder");
  for (const auto& path : {Path("missing.bin"), Path("folder")}) {
    CRaIniFile doc;
    Fill(doc, {{u"kept", {}}});
    EXPECT_FALSE(doc.LoadBinary(path.c_str()));
    EXPECT_EQ(test::Dump(doc), R"("kept"{})");
  }
  CRaIniFile doc;
  EXPECT_FALSE(doc.LoadBinary(nullptr));
}

// --- saving -----------------------------------------------------------------------------------

std::set<std::string> Listing(const fs::path& dir) {
  // Takes in all entries of one directory without descending, so a temporary file left beside the
  // target would show up.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST_F(CompiledDocumentTest, FailedSaveKeepsTheEarlierFileAndLeavesNoTemporary) {
  CRaIniFile doc;
  // With 20000 numbered keys the file would take 955592 bytes, well above the write limit set
  // below.
  Fill(doc, {{u"big", NumberedKeys(20000)}});
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier);
    // A fresh directory for each round keeps the first round's file out of the second.
    const test::ScratchDir dir;
    if (earlier) test::WriteBytes(dir / "doc.bin", "earlier");
    const auto before = Listing(dir.path());
    {
      test::FileCallRecorder calls;
      calls.LimitWrites(250000);  // the second block falls short
      try {
        doc.SaveBinary(dir.Wide("doc.bin").c_str());
        ADD_FAILURE() << "no exception";
      } catch (const stream_length_error& error) {
#ifndef _WIN32
        // A short count, for which no system call failed; on Windows the seam reports a full
        // disk through GetLastError, which the error then carries.
        EXPECT_EQ(error.error_code(), 0u);
#endif
        EXPECT_STREQ(error.what(), "stream length error");
      }
    }
    // With no earlier file the directory must stay empty, so not even a partial doc.bin may
    // remain.
    EXPECT_EQ(Listing(dir.path()), before);
    if (earlier) {
      EXPECT_EQ(test::ReadBytes(dir / "doc.bin"), "earlier");
    }
  }
}

TEST_F(CompiledDocumentTest, APositionalWriteThatFailsStartsTheSaveOverInOrder) {
  // Sections enough for the save to write runs on several threads where there are processors.
  std::vector<SectionContent> sections;
  for (int s = 0; s < 400; ++s)
    sections.push_back({test::U16("s" + std::to_string(s)), NumberedKeys(50)});
  CRaIniFile doc;
  Fill(doc, sections);
  const test::ScratchDir dir;
  // An undisturbed save supplies the bytes that the interrupted ones must match.
  ASSERT_TRUE(doc.SaveBinary(dir.Wide("expected.bin").c_str()));
  // Failing at the first write, and with runs written by other threads meanwhile.
  for (const std::size_t succeeding : {std::size_t{0}, std::size_t{3}}) {
    test::WriteBytes(dir / "doc.bin", "earlier");
    {
      test::FileCallRecorder calls;
      // Lets the given number of writes at offsets succeed and fails the later ones, so with 3
      // some runs are already in place when the save starts over.
      calls.FailWritesAtOffsets(succeeding);
      EXPECT_TRUE(doc.SaveBinary(dir.Wide("doc.bin").c_str()));
      // With several processors there must be more such writes than were allowed, or the failure
      // was not reached. With a single processor there must not be more, as the save then writes
      // in order from the start.
      EXPECT_EQ(calls.writes_at_offsets() > succeeding, inic::platform::AvailableProcessors() > 1);
    }
    EXPECT_EQ(test::ReadBytes(dir / "doc.bin"), test::ReadBytes(dir / "expected.bin"));
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"doc.bin", "expected.bin"}));
  }
}

TEST_F(CompiledDocumentTest, SaveToAFullDeviceRaises) {
  SKIP_UNLESS_PLATFORM_HAS(full_device);
  CRaIniFile doc;
  Fill(doc, {{u"s", {{u"a", u"1"}}}});
  try {
    doc.SaveBinary(test::kPlatform.full_device);
    ADD_FAILURE() << "no exception";
  } catch (const stream_length_error& error) {
    // Here the system call itself fails, so the exception carries its error, unlike the short
    // count in the failed save above.
    EXPECT_EQ(error.error_code(), std::uint32_t{ENOSPC});  // the system's own error of the write
  }
  // Had the save put a new file in place of the device, this path would no longer be a character
  // file.
  EXPECT_TRUE(fs::is_character_file(test::kPlatform.full_device));
}

TEST_F(CompiledDocumentTest, SaveReplacesTheFileALinkNamesAndKeepsItsMode) {
  SKIP_UNLESS_PLATFORM_HAS(symbolic_links);
  SKIP_UNLESS_PLATFORM_HAS(permission_bits);
  fs::create_directory(dir_ / "real");
  test::WriteBytes(dir_ / "real" / "doc.bin", "earlier");
  fs::permissions(dir_ / "real" / "doc.bin",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The target is relative, so it is resolved from the link's own directory.
  fs::create_symlink("real/doc.bin", dir_ / "link.bin");
  CRaIniFile doc;
  Fill(doc, {{u"s", {{u"a", u"1"}}}});
  ASSERT_TRUE(doc.SaveBinary(Path("link.bin").c_str()));
  // The new content has to go to the file behind the link; replacing the path as given would turn
  // the link into a regular file.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
  EXPECT_EQ(test::ReadBytes(dir_ / "real" / "doc.bin"), test::kExampleDocument);
  EXPECT_EQ(fs::status(dir_ / "real" / "doc.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Any temporary file made beside the real target must be gone as well.
  EXPECT_EQ(Listing(dir_ / "real"), std::set<std::string>{"doc.bin"});
}

TEST_F(CompiledDocumentTest, SaveCreatesMissingParentDirectories) {
  CRaIniFile doc;
  Fill(doc, {{u"s", {{u"a", u"1"}}}});
  ASSERT_TRUE(doc.SaveBinary(Path("out/a/b/doc.bin").c_str()));
  EXPECT_EQ(test::ReadBytes(dir_ / "out/a/b/doc.bin"), test::kExampleDocument);
  // A backslash separates levels only where the platform says so; elsewhere it is part of a name.
  ASSERT_TRUE(doc.SaveBinary(Path("x\\y/doc.bin").c_str()));
  EXPECT_TRUE(fs::is_directory(dir_ / "x\\y"));
  // Where the backslash separates, x is a directory with y inside it. Elsewhere there is a single
  // directory whose name contains the backslash, and x does not exist.
  EXPECT_EQ(fs::is_directory(dir_ / "x"), test::kPlatform.backslash_separates);
  EXPECT_EQ(test::ReadBytes(dir_ / "x\\y" / "doc.bin"), test::kExampleDocument);
}

TEST_F(CompiledDocumentTest, SaveBelowARegularFileRaisesAndCreatesNothing) {
  test::WriteBytes(dir_ / "file.txt", "text");
  CRaIniFile doc;
  Fill(doc, {{u"s", {}}});
  // The parent directories cannot be made because file.txt is not a directory, and the save
  // reports this as it reports a failed write.
  EXPECT_THROW(doc.SaveBinary(Path("file.txt/sub/doc.bin").c_str()), stream_length_error);
  EXPECT_FALSE(fs::exists(dir_ / "file.txt/sub"));
  EXPECT_EQ(test::ReadBytes(dir_ / "file.txt"), "text");
  // A null path raises here, whereas LoadBinary returns false for one.
  EXPECT_THROW(doc.SaveBinary(nullptr), stream_length_error);
}

// --- directories ------------------------------------------------------------------------------

TEST_F(CompiledDocumentTest, DirectoryRoutinesWorkLevelByLevel) {
  test::WriteBytes(dir_ / "file.txt", "text");
  EXPECT_TRUE(
      kel::stg::IsDirectory(Path("").c_str()));  // the scratch directory, with a slash at the end
  EXPECT_FALSE(kel::stg::IsDirectory(Path("file.txt").c_str()));
  EXPECT_FALSE(kel::stg::IsDirectory(Path("missing").c_str()));
  // A regular file already has this name, so the directory can neither be found nor created.
  EXPECT_FALSE(kel::stg::EnsureDirectory(Path("file.txt").c_str()));

  // Runs of separators are harmless; the deepest level is created last.
  EXPECT_TRUE(kel::stg::CreateDirectoryPath(Path("a//b///c/")));
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
  // The first level that cannot be a directory stops the walk.
  EXPECT_FALSE(kel::stg::CreateDirectoryPath(Path("file.txt/d/e")));
  // Nothing may be created below the level that failed.
  EXPECT_FALSE(fs::exists(dir_ / "file.txt/d"));

  // Only the part before the last separator is created; the final name is taken as a file and left
  // alone.
  EXPECT_TRUE(kel::stg::CreateParentDirectories(Path("p/q/doc.bin").c_str()));
  EXPECT_TRUE(fs::is_directory(dir_ / "p/q"));
  EXPECT_FALSE(fs::exists(dir_ / "p/q/doc.bin"));
  // No directory part: nothing to create.
  EXPECT_TRUE(kel::stg::CreateParentDirectories(u"doc.bin"));
  // Empty and null paths count as success, so a caller needs no check of its own before the call.
  EXPECT_TRUE(kel::stg::CreateParentDirectories(u""));
  EXPECT_TRUE(kel::stg::CreateParentDirectories(nullptr));
}

}  // namespace
