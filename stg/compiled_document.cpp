#include "stg/compiled_document.h"

#include <algorithm>
#include <utility>

#include "ini/ini_file.h"
#include "platform/error_text.h"
#include "platform/file_api.h"
#include "platform/file_replacement.h"
#include "stg/bin_file.h"
#include "stg/buffered_reader.h"
#include "stg/buffered_writer.h"
#include "stg/directories.h"

void IniSection::serialize(kel::stg::archive& archive) {
  kel::stg::serialize_value(archive, *this);
}

namespace {

// The file ended before its records did.
struct truncated_document {};

// Reads through a buffered_reader no further than the file's size, so that no count or length
// can size a container beyond what the rest of the file holds.
class bounded_source final : public kel::stg::archive {
 public:
  bounded_source(kel::stg::buffered_reader& reader, std::uint64_t remaining)
      : reader_(reader), remaining_(remaining) {}

  void serialize(void* data, std::uint32_t size) override {
    require(size);
    reader_.serialize(data, size);
    remaining_ -= size;
  }
  bool is_loading() const override { return true; }

  const std::uint8_t* view(std::uint32_t size) {
    require(size);
    const std::uint8_t* bytes = reader_.view(size);
    if (bytes != nullptr) remaining_ -= size;
    return bytes;
  }

  void require(std::uint64_t bytes) const {
    if (bytes > remaining_) throw truncated_document{};
  }

 private:
  kel::stg::buffered_reader& reader_;
  std::uint64_t remaining_;
};

// The size of an open file, or false when it cannot be told.
bool FileSizeOf(platform::HANDLE file, std::uint64_t& size) {
  std::uint32_t high = 0;
  platform::SetLastError(platform::ERROR_SUCCESS);
  const std::uint32_t low = platform::GetFileSize(file, &high);
  if (low == platform::INVALID_FILE_SIZE && platform::GetLastError() != platform::ERROR_SUCCESS) {
    return false;
  }
  size = (std::uint64_t{high} << 32) | low;
  return true;
}

}  // namespace

bool CRaIniFile::SaveBinary(const char16_t* path) {
  // Written beside the target and renamed over it only once complete, so a failed save keeps
  // whatever stood at the path (except where it must be written in place; see FileReplacement).
  platform::FileReplacement output;
  if (path == nullptr) throw kel::stg::stream_length_error();
  if (!output.Open(path)) {
    // Only a missing directory is worth making: any other failure would come back the same.
    const std::uint32_t error = platform::GetLastError();
    bool opened = false;
    if (error == platform::ERROR_PATH_NOT_FOUND || error == platform::ERROR_FILE_NOT_FOUND) {
      CreateParentDirectories(path);
      opened = output.Open(path);
    }
    if (!opened) throw kel::stg::stream_length_error(platform::LastSystemError());
  }
  kel::stg::buffered_writer writer(output);
  kel::stg::serialize_map(writer, m_sections);
  writer.flush();
  if (!output.Commit()) throw kel::stg::stream_length_error(platform::LastSystemError());
  return true;
}

bool CRaIniFile::LoadBinary(const char16_t* path) {
  if (path == nullptr) return false;
  kel::stg::bin_file file(path, kel::stg::open_mode::read);
  if (!file.is_open()) return false;
  std::uint64_t size = 0;
  if (!FileSizeOf(file.handle(), size)) return false;

  // Loaded aside and swapped in only when complete, so a failed load changes nothing.
  SectionMap loaded;
  {
    kel::stg::buffered_reader reader(file);
    bounded_source source(reader, size - std::min<std::uint64_t>(size, reader.stream_position()));
    try {
      kel::stg::serialize_map(source, loaded);
    } catch (const truncated_document&) {
      return false;
    }
    // The file shrank while it was read.
    if (reader.exhausted()) return false;
  }
  file.close();
  m_sections = std::move(loaded);
  return true;
}
