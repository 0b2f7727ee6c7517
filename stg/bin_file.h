// The owner of one file handle, opened for one load or save.
#pragma once

#include <cstdint>

#include <inic/platform/export.h>

namespace kel::stg {

// The system's handle of an open file: an owner passes it on to the platform layer and tells an
// open file from a failed open by it, nothing more.
using file_handle = void*;
inline file_handle const invalid_file_handle = reinterpret_cast<file_handle>(~std::uintptr_t{0});

enum class open_mode : std::uint8_t {
  read,        // an existing file; others may read, write or delete it meanwhile
  read_write,  // opened or created, content kept; others may read or delete it
  create,      // created or emptied; others may read or delete it
};

class INIC_EXPORT bin_file {
 public:
  // A failed open raises nothing: handle() is then invalid_file_handle.
  bin_file(const char16_t* path, open_mode mode);
  bin_file(const bin_file&) = delete;
  bin_file& operator=(const bin_file&) = delete;
  ~bin_file();

  // Closing a closed file does nothing.
  void close();

  file_handle handle() const { return handle_; }
  bool is_open() const { return handle_ != invalid_file_handle; }

 private:
  // Held bare rather than in the platform layer's handle owner, whose header is not installed.
  file_handle handle_ = invalid_file_handle;
};

// One WriteFile of size bytes from data to file, raising stream_length_error when it reports
// fewer; what was written stays written.
INIC_EXPORT void write_exactly(file_handle file, const void* data, std::uint32_t size);

}  // namespace kel::stg
