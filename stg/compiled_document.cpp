#include <inic/stg/compiled_document.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <inic/ini/document_access.h>
#include <inic/ini/ini_file.h>
#include <inic/platform/error_text.h>
#include <inic/platform/file_api.h>
#include <inic/platform/file_replacement.h>
#include <inic/platform/file_size.h>
#include <inic/platform/memory.h>
#include <inic/platform/write_back.h>
#include <inic/stg/bin_file.h>
#include <inic/stg/buffered_reader.h>
#include <inic/stg/buffered_writer.h>
#include <inic/stg/compiled_codec.h>
#include <inic/stg/directories.h>
#include <inic/stg/memory_reader.h>
#include <inic/stg/parallel_load.h>
#include <inic/stg/parallel_save.h>

namespace {

// Write-back of a large save is started in steps of this many bytes as they are written.
constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;

}  // namespace

namespace kel::stg {
namespace {

// The most bytes asked of a reader without a bound in one transfer, so that a forged length
// takes memory only as its bytes arrive.
constexpr std::uint32_t kPieceBytes = 1u << 16;

// Copies the records of one map from a reader without a bound into a byte buffer, as they
// arrive; the buffer grows geometrically with what the reader delivered, never from a count.
class record_gatherer {
 public:
  record_gatherer(archive& ar, std::vector<std::uint8_t>& out) : ar_(ar), out_(out) {}

  void key_records(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) record(key_record_fields);
  }
  void section_records(std::uint32_t count) {
    // A section record's last field is the count of the key records after it.
    for (std::uint32_t i = 0; i < count; ++i) key_records(record(section_record_fields));
  }
  // The record's fields in order; the value of its last fixed field.
  template <std::size_t n>
  std::uint32_t record(const record_field (&fields)[n]) {
    std::uint32_t last = 0;
    for (const record_field f : fields) {
      if (f == record_field::fixed) {
        last = field();
      } else {
        string();
      }
    }
    return last;
  }
  std::uint32_t field() {
    std::uint32_t value = 0;
    ar_.serialize(&value, sizeof value);
    append(&value, sizeof value);
    return value;
  }
  void append(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), bytes, bytes + size);
  }

 private:
  void string() {
    const std::uint32_t units = field();
    if (units > max_string_units) throw std::length_error("string too long to load");
    for (std::uint64_t left = std::uint64_t{units} * sizeof(char16_t); left != 0;) {
      const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kPieceBytes));
      const std::size_t at = out_.size();
      out_.resize(at + piece);
      ar_.serialize(out_.data() + at, piece);
      left -= piece;
    }
  }

  archive& ar_;
  std::vector<std::uint8_t>& out_;
};

// Gathers the map's records after its count, then loads the map from them with exact bounds.
template <class V, class Gather>
void load_gathered(archive& ar, OrderedHashMap<V>& m, std::uint32_t count, Gather gather) {
  std::vector<std::uint8_t> bytes;
  record_gatherer gatherer(ar, bytes);
  gatherer.append(&count, sizeof count);
  gather(gatherer, count);
  memory_reader reader(bytes.data(), bytes.size());
  serialize_map(reader, m);
}

}  // namespace

namespace detail {

void load_string_unbounded(archive& ar, std::u16string& s, std::uint32_t length) {
  if (length > max_string_units) throw std::length_error("string too long to load");
  constexpr std::uint32_t piece_units = kPieceBytes / sizeof(char16_t);
  s.clear();
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t piece = std::min(length - done, piece_units);
    s.resize(std::size_t{done} + piece);
    serialize_utf16le(ar, s.data() + done, piece);
    done += piece;
  }
}

void load_map_unbounded(archive& ar, KeyMap& m, std::uint32_t count) {
  load_gathered(ar, m, count, [](record_gatherer& g, std::uint32_t n) { g.key_records(n); });
}

void load_map_unbounded(archive& ar, SectionMap& m, std::uint32_t count) {
  load_gathered(ar, m, count, [](record_gatherer& g, std::uint32_t n) { g.section_records(n); });
}

}  // namespace detail

void serialize_string(archive& ar, std::u16string& s) {
  serialize_string<archive>(ar, s);
}

void serialize_map(archive& ar, KeyMap& m) {
  serialize_map<archive, std::u16string>(ar, m);
}

void serialize_map(archive& ar, SectionMap& m) {
  serialize_map<archive, IniSection>(ar, m);
}

namespace {

// The bytes of the rest of the file in one buffer, for a load on several threads; false when
// the file is too small to gain from them or its size cannot be told (the reader of the
// sequential load then decides), and when reading fails.
bool ReadForThreads(bin_file& file, inic::platform::LargeBuffer& buffer, std::size_t& got,
                    unsigned& threads) {
  std::int64_t whole = 0;
  if (!inic::platform::GetFileSizeEx(file.handle(), &whole) || whole <= 0) return false;
  const auto size = static_cast<std::uint64_t>(whole);
  threads = load_threads_for(size);
  if (threads < 2 || size > SIZE_MAX) return false;
  try {
    buffer = inic::platform::LargeBuffer(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    // The sequential load needs only a small buffer beside the document.
    return false;
  }
  // A file that shrank since it was sized gives fewer bytes: its records must then end within
  // what it still has, as the sequential reader's must.
  return read_on_threads(file.handle(), buffer.data(), static_cast<std::size_t>(size), threads,
                         &got);
}

}  // namespace
}  // namespace kel::stg

void IniSection::serialize(kel::stg::archive& archive) {
  kel::stg::serialize_value(archive, *this);
}

bool CRaIniFile::SaveBinary(const char16_t* path) {
  // Written beside the target and renamed over it only once complete, so a failed save keeps
  // whatever stood at the path (except where it must be written in place; see FileReplacement).
  inic::platform::FileReplacement output;
  if (path == nullptr) throw kel::stg::stream_length_error();
  const unsigned threads = kel::stg::save_threads_for(m_sections);
  kel::stg::run_layout layout;
  if (threads > 1) layout = kel::stg::lay_out_runs(m_sections, kel::stg::save_run_keys, threads);
  const std::uint64_t size = threads > 1 ? layout.total : kel::stg::compiled_size(m_sections);
  if (!output.Open(path, size)) {
    // Only a missing directory is worth making: any other failure would come back the same.
    const std::uint32_t error = inic::platform::GetLastError();
    bool opened = false;
    if (error == inic::platform::ERROR_PATH_NOT_FOUND ||
        error == inic::platform::ERROR_FILE_NOT_FOUND) {
      kel::stg::CreateParentDirectories(path);
      opened = output.Open(path, size);
    }
    if (!opened) throw kel::stg::stream_length_error(inic::platform::LastSystemError());
  }
  // The bytes written so far start on their way to the disk, so that the flush at the commit
  // has little left to wait for.
  std::uint64_t started = 0;
  const auto write_back = [&](std::uint64_t written) {
    if (written - started < kWriteBackStep) return;
    inic::platform::StartWriteBack(output.handle(), started, written - started);
    started = written;
  };
  if (threads > 1 && output.WritesAtOffsets()) {
    // The threads encode runs and this one writes them at their place, in file order. Any
    // failure starts the save over in order below, where a full disk and every other failure are
    // handled as for a small document.
    if (kel::stg::write_runs_at(
            layout, m_sections, threads,
            [&](std::uint64_t offset, const void* data, std::uint32_t bytes) {
              return output.WriteAt(offset, data, bytes);
            },
            write_back) &&
        inic::platform::SetFilePointerEx(output.handle(), static_cast<std::int64_t>(size), nullptr,
                                         inic::platform::FILE_BEGIN)) {
      if (!output.Commit()) throw kel::stg::stream_length_error(inic::platform::LastSystemError());
      return true;
    }
    if (!output.StartOver()) {
      const std::uint32_t error = inic::platform::LastSystemError();
      output.Abandon();
      throw kel::stg::stream_length_error(error);
    }
    started = 0;
  }
  kel::stg::buffered_writer writer(output);
  if (threads == 1) {
    kel::stg::serialize_map(writer, m_sections);
  } else {
    kel::stg::serialize_sections_in_runs(writer, m_sections, threads, kel::stg::save_run_keys,
                                         write_back);
  }
  writer.flush();
  if (!output.Commit()) throw kel::stg::stream_length_error(inic::platform::LastSystemError());
  return true;
}

bool CRaIniFile::LoadBinary(const char16_t* path) {
  if (path == nullptr) return false;
  kel::stg::bin_file file(path, kel::stg::open_mode::read);
  if (!file.is_open()) return false;

  // Loaded aside and swapped in only when complete, so a failed load changes nothing.
  SectionMap loaded;
  inic::platform::LargeBuffer image;
  std::size_t size = 0;
  unsigned threads = 1;
  if (kel::stg::ReadForThreads(file, image, size, threads)) {
    file.close();
    if (!kel::stg::load_sections_in_runs(loaded, static_cast<const std::uint8_t*>(image.data()),
                                         size, threads, kel::stg::load_run_bytes, &image)) {
      return false;
    }
    image.Release();
    m_sections = std::move(loaded);
    return true;
  }
  if (image.data() != nullptr) return false;
  {
    // The reader goes no further than the file's size, and refuses every count or length that
    // the rest of the file cannot hold.
    kel::stg::buffered_reader reader(file);
    try {
      kel::stg::serialize_map(reader, loaded);
    } catch (const kel::stg::input_too_short&) {
      return false;
    }
    // The file shrank while it was read.
    if (reader.exhausted()) return false;
  }
  file.close();
  m_sections = std::move(loaded);
  return true;
}

bool kel::stg::load_compiled_image(CRaIniFile& document, const void* bytes, std::size_t size) {
  SectionMap loaded;
  kel::stg::memory_reader reader(bytes, size);
  try {
    kel::stg::serialize_map(reader, loaded);
  } catch (const kel::stg::input_too_short&) {
    return false;
  }
  inic::detail::DocumentAccess::Sections(document) = std::move(loaded);
  return true;
}
