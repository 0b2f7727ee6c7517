// The format is serialize_map's transfers; stg/compiled_layout.h and the walk beside it are what
// every other reader and sizer of it uses. Here both are held against the transfers, over every
// document of the corpora.
#include <inic/stg/compiled_layout.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <inic/ini/document_access.h>
#include <inic/ini/ini_file.h>
#include <inic/stg/compiled_codec.h>
#include <inic/stg/compiled_document.h>
#include <inic/stg/compiled_format.h>
#include <inic/stg/compiled_view.h>
#include <inic/stg/parallel_save.h>
#include <inic/tests/test_support.h>

namespace {

using namespace kel::stg;

// Keeps every transfer of a writing serialize_map: where it starts and how many bytes it moves.
class recording_archive final : public archive {
 public:
  struct transfer {
    std::uint64_t offset;
    std::uint32_t size;
  };
  void serialize(void* data, std::uint32_t size) override {
    transfers.push_back({bytes.size(), size});
    if (size != 0) bytes.append(static_cast<const char*>(data), size);
  }
  bool is_loading() const override { return false; }

  std::vector<transfer> transfers;
  std::string bytes;
};

// Reads the bytes back with no bound known, as from a pipe.
class unbounded_reader final : public archive {
 public:
  explicit unbounded_reader(const std::string& bytes) : bytes_(bytes) {}
  void serialize(void* data, std::uint32_t size) override {
    if (bytes_.size() - at_ < size) throw input_too_short();
    if (size != 0) std::memcpy(data, bytes_.data() + at_, size);
    at_ += size;
  }
  bool is_loading() const override { return true; }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

// Where each record begins, as the walk reports it.
struct record_offsets : record_visitor {
  std::vector<std::size_t> sections;
  std::vector<std::size_t> keys;
  bool on_section(std::uint32_t, std::size_t offset, std::uint32_t, utf16_bytes, utf16_bytes,
                  std::uint32_t) {
    sections.push_back(offset);
    return true;
  }
  bool on_key(std::uint32_t, std::uint32_t, std::size_t offset, std::uint32_t, utf16_bytes,
              utf16_bytes) {
    keys.push_back(offset);
    return true;
  }
};

// The transfers as the layout describes them: reads one record's fields off the list, in the
// order of fields, the units of its strings as given, and checks each field's size.
class transfer_reader {
 public:
  explicit transfer_reader(const recording_archive& recorded) : recorded_(recorded) {}

  // The record's offset; the offsets of its fields' first transfers are in field_at.
  template <std::size_t n>
  std::uint64_t record(const record_field (&fields)[n],
                       std::initializer_list<std::uint64_t> string_units) {
    field_at.clear();
    const std::uint64_t start = next().offset;
    --at_;
    auto units = string_units.begin();
    for (const record_field f : fields) {
      const auto& length = next();
      field_at.push_back(length.offset - start);
      EXPECT_EQ(length.size, field_bytes);
      if (f == record_field::string) {
        EXPECT_EQ(next().size, *units++ * 2);
      }
    }
    end = next_offset();
    return start;
  }
  const recording_archive::transfer& next() { return recorded_.transfers.at(at_++); }
  std::uint64_t next_offset() const {
    return at_ < recorded_.transfers.size() ? recorded_.transfers[at_].offset
                                            : recorded_.bytes.size();
  }
  bool done() const { return at_ == recorded_.transfers.size(); }

  std::vector<std::uint64_t> field_at;
  std::uint64_t end = 0;

 private:
  const recording_archive& recorded_;
  std::size_t at_ = 0;
};

// Every document the corpora make: the compiled ones as they load, the text ones as they parse.
std::vector<std::unique_ptr<CRaIniFile>> CorpusDocuments() {
  std::vector<std::unique_ptr<CRaIniFile>> documents;
  for (const auto& file : test::CorpusFiles(INIC_SOURCE_DIR, {"compiled_load", "compiled_view"})) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto document = std::make_unique<CRaIniFile>();
    if (load_compiled_image(*document, bytes.data(), bytes.size())) {
      documents.push_back(std::move(document));
    }
  }
  for (const std::string& text : test::TextSamples(INIC_SOURCE_DIR)) {
    auto document = std::make_unique<CRaIniFile>();
    if (document->LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size()))) {
      documents.push_back(std::move(document));
    }
  }
  const std::filesystem::path translation =
      std::filesystem::path(INIC_SOURCE_DIR) / "tests" / "data" / "translation";
  for (const auto& entry : std::filesystem::directory_iterator(translation)) {
    auto document = std::make_unique<CRaIniFile>();
    if (document->Open(test::WidePath(entry.path()).c_str())) {
      documents.push_back(std::move(document));
    }
  }
  return documents;
}

TEST(CompiledLayout, SizesOrderAndOffsetsAreThoseOfSerializeMapsTransfers) {
  const auto documents = CorpusDocuments();
  ASSERT_GT(documents.size(), 20u);
  std::size_t sections_seen = 0;
  std::size_t keys_seen = 0;
  for (const auto& document : documents) {
    SectionMap& sections = inic::detail::DocumentAccess::Sections(*document);
    recording_archive recorded;
    serialize_map(recorded, sections);
    const std::string& bytes = recorded.bytes;
    SCOPED_TRACE(std::to_string(sections.Count()) + " sections, " + std::to_string(bytes.size()) +
                 " bytes");

    // The transfers, read as the layout says they come.
    transfer_reader reader(recorded);
    const auto& head = reader.next();
    EXPECT_EQ(head.size, file_head_bytes);
    std::vector<std::uint64_t> section_records;
    std::vector<std::uint64_t> key_records;
    for (const auto& section : sections) {
      const std::uint64_t key_units = section.key.size();
      const std::uint64_t name_units = section.value.name.size();
      const std::uint64_t start = reader.record(section_record_fields, {key_units, name_units});
      section_records.push_back(start);
      EXPECT_EQ(reader.field_at[1], record_key_at);
      EXPECT_EQ(reader.field_at[2], record_value_at(key_units));
      EXPECT_EQ(reader.field_at[3], section_key_count_at(key_units, name_units));
      EXPECT_EQ(reader.end - start, section_head_size(key_units, name_units));
      for (const auto& key : section.value.keys) {
        const std::uint64_t at =
            reader.record(key_record_fields, {key.key.size(), key.value.size()});
        key_records.push_back(at);
        EXPECT_EQ(reader.field_at[1], record_key_at);
        EXPECT_EQ(reader.field_at[2], record_value_at(key.key.size()));
        EXPECT_EQ(reader.end - at, key_record_size(key.key.size(), key.value.size()));
      }
    }
    EXPECT_TRUE(reader.done());
    sections_seen += section_records.size();
    keys_seen += key_records.size();

    // A document's size and the parallel save's runs.
    EXPECT_EQ(compiled_size(sections), bytes.size());
    const run_layout layout = lay_out_runs(sections, 3, 2);
    EXPECT_EQ(layout.total, bytes.size());
    for (const placed_run& run : layout.runs) {
      EXPECT_EQ(run.offset, section_records.at(run.first));
    }

    // The walk meets every record where the transfers put it, and ends with the last.
    const auto* image = reinterpret_cast<const std::uint8_t*>(bytes.data());
    record_offsets walked;
    std::size_t end = 0;
    ASSERT_TRUE(walk_records(image, bytes.size(), walked, &end));
    EXPECT_EQ(end, bytes.size());
    EXPECT_EQ(std::vector<std::uint64_t>(walked.sections.begin(), walked.sections.end()),
              section_records);
    EXPECT_EQ(std::vector<std::uint64_t>(walked.keys.begin(), walked.keys.end()), key_records);

    // The view's offsets find each string, and the reader without a bound gathers each record.
    compiled_view view;
    ASSERT_TRUE(view.open_memory(image, bytes.size()));
    CRaIniFile gathered;
    unbounded_reader unbounded(bytes);
    serialize_map(unbounded, inic::detail::DocumentAccess::Sections(gathered));
    const SectionMap& again = inic::detail::DocumentAccess::Sections(gathered);
    ASSERT_EQ(again.Count(), sections.Count());
    for (std::uint32_t s = 0; s < sections.Count(); ++s) {
      const auto& section = sections.At(s);
      EXPECT_EQ(view.section_key(s), section.key);
      EXPECT_EQ(view.section_name(s), section.value.name);
      EXPECT_EQ(again.At(s).key, section.key);
      EXPECT_EQ(again.At(s).value.name, section.value.name);
      ASSERT_EQ(again.At(s).value.keys.Count(), section.value.keys.Count());
      for (std::uint32_t k = 0; k < section.value.keys.Count(); ++k) {
        const auto& key = section.value.keys.At(k);
        const auto entry = view.key_at(s, k);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->key, key.key);
        EXPECT_EQ(entry->value, key.value);
        EXPECT_EQ(again.At(s).value.keys.At(k).key, key.key);
        EXPECT_EQ(again.At(s).value.keys.At(k).value, key.value);
      }
    }
  }
  // The corpora reach records of every kind.
  EXPECT_GT(sections_seen, 50u);
  EXPECT_GT(keys_seen, 200u);
}

}  // namespace
