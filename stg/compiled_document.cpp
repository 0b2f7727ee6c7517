#include "stg/compiled_document.h"

#include <utility>

#include "ini/ini_file.h"
#include "platform/error_text.h"
#include "platform/file_api.h"
#include "platform/file_replacement.h"
#include "stg/bin_file.h"
#include "stg/buffered_reader.h"
#include "stg/buffered_writer.h"
#include "stg/directories.h"
#include "stg/memory_reader.h"

void IniSection::serialize(kel::stg::archive& archive) {
  kel::stg::serialize_value(archive, *this);
}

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
