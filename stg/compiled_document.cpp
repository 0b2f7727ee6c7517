#include "stg/compiled_document.h"

#include <utility>

#include "ini/ini_file.h"
#include "platform/error_text.h"
#include "platform/file_api.h"
#include "platform/file_replacement.h"
#include "platform/write_back.h"
#include "stg/bin_file.h"
#include "stg/buffered_reader.h"
#include "stg/buffered_writer.h"
#include "stg/directories.h"
#include "stg/memory_reader.h"
#include "stg/parallel_save.h"

namespace {

// Write-back of a large save is started in steps of this many bytes as they are written.
constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;

// Counts the bytes a save would write, so the file's size is known before its first byte.
class byte_counter final : public kel::stg::archive {
 public:
  void serialize(void*, std::uint32_t size) override { bytes_ += size; }
  bool is_loading() const override { return false; }
  void require(std::uint64_t) const override {}
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::uint64_t bytes_ = 0;
};

}  // namespace

void IniSection::serialize(kel::stg::archive& archive) {
  kel::stg::serialize_value(archive, *this);
}

bool CRaIniFile::SaveBinary(const char16_t* path) {
  // Written beside the target and renamed over it only once complete, so a failed save keeps
  // whatever stood at the path (except where it must be written in place; see FileReplacement).
  platform::FileReplacement output;
  if (path == nullptr) throw kel::stg::stream_length_error();
  byte_counter counter;
  kel::stg::serialize_map(counter, m_sections);
  if (!output.Open(path, counter.bytes())) {
    // Only a missing directory is worth making: any other failure would come back the same.
    const std::uint32_t error = platform::GetLastError();
    bool opened = false;
    if (error == platform::ERROR_PATH_NOT_FOUND || error == platform::ERROR_FILE_NOT_FOUND) {
      CreateParentDirectories(path);
      opened = output.Open(path, counter.bytes());
    }
    if (!opened) throw kel::stg::stream_length_error(platform::LastSystemError());
  }
  kel::stg::buffered_writer writer(output);
  const unsigned threads = kel::stg::save_threads_for(m_sections);
  if (threads == 1) {
    kel::stg::serialize_map(writer, m_sections);
  } else {
    // The bytes written so far start on their way to the disk, so that the flush at the commit
    // has little left to wait for.
    std::uint64_t started = 0;
    kel::stg::serialize_sections_in_runs(
        writer, m_sections, threads, kel::stg::save_run_keys, [&](std::uint64_t written) {
          if (written - started < kWriteBackStep) return;
          platform::StartWriteBack(output.handle(), started, written - started);
          started = written;
        });
  }
  writer.flush();
  if (!output.Commit()) throw kel::stg::stream_length_error(platform::LastSystemError());
  return true;
}

bool CRaIniFile::LoadBinary(const char16_t* path) {
  if (path == nullptr) return false;
  kel::stg::bin_file file(path, kel::stg::open_mode::read);
  if (!file.is_open()) return false;

  // Loaded aside and swapped in only when complete, so a failed load changes nothing.
  SectionMap loaded;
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

bool LoadCompiledImage(CRaIniFile& document, const void* bytes, std::size_t size) {
  SectionMap loaded;
  kel::stg::memory_reader reader(bytes, size);
  try {
    kel::stg::serialize_map(reader, loaded);
  } catch (const kel::stg::input_too_short&) {
    return false;
  }
  document.m_sections = std::move(loaded);
  return true;
}
