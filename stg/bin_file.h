// The owner of one file handle, opened for one load or save.
#pragma once

#include <cstdint>

#include <inic/platform/export.h>
#include <inic/platform/handle.h>

namespace kel::stg {

enum class open_mode : std::uint8_t {
  read,        // an existing file; others may read, write or delete it meanwhile
  read_write,  // opened or created, content kept; others may read or delete it
  create,      // created or emptied; others may read or delete it
};

class INIC_EXPORT bin_file {
 public:
  // A failed open raises nothing: handle() is then INVALID_HANDLE_VALUE.
  bin_file(const char16_t* path, open_mode mode);
  bin_file(const bin_file&) = delete;
  bin_file& operator=(const bin_file&) = delete;
  ~bin_file();

  // Closing a closed file does nothing.
  void close();

  inic::platform::HANDLE handle() const { return handle_; }
  bool is_open() const { return handle_ != inic::platform::INVALID_HANDLE_VALUE; }

 private:
  // Held bare rather than in the platform layer's handle owner, whose header is not installed.
  inic::platform::HANDLE handle_ = inic::platform::INVALID_HANDLE_VALUE;
};

// One WriteFile of size bytes from data to file, raising stream_length_error when it reports
// fewer; what was written stays written.
INIC_EXPORT void write_exactly(inic::platform::HANDLE file, const void* data, std::uint32_t size);

}  // namespace kel::stg
