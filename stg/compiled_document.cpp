#include "stg/compiled_document.h"

#include <utility>

#include "ini/ini_file.h"
#include "platform/file_api.h"
#include "platform/file_replacement.h"
#include "stg/bin_file.h"
#include "stg/buffered_reader.h"
#include "stg/buffered_writer.h"
#include "stg/directories.h"

void IniSection::serialize(kel::stg::archive& archive) {
  kel::stg::serialize_value(archive, *this);
}

bool CRaIniFile::SaveBinary(const char16_t* path) {
  // Written beside the target and renamed over it only once complete, so a failed save keeps
  // whatever stood at the path.
  platform::FileReplacement output;
  if (path == nullptr || !output.Open(path)) {
    CreateParentDirectories(path);
    // When this fails too, the first transfer raises.
    if (path != nullptr) output.Open(path);
  }
  kel::stg::buffered_writer writer(output.handle());
  kel::stg::serialize_map(writer, m_sections);
  writer.flush();
  if (!output.Commit()) throw kel::stg::stream_length_error();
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
