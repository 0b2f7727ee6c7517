#include <inic/stg/bin_file.h>

#include <type_traits>

#include <inic/platform/error_text.h>
#include <inic/platform/file_api.h>
#include <inic/stg/stream_length_error.h>

namespace kel::stg {
namespace {

// The CreateFileW arguments of one open mode, passed unchanged.
struct open_row {
  std::uint32_t desired_access;
  std::uint32_t share_mode;
  std::uint32_t creation_disposition;
  std::uint32_t flags_and_attributes;
};

// Indexed by open_mode. Both writing modes ask for read access as well.
constexpr open_row kOpenRows[] = {
    {0x80000000u, 7u, 3u, 0u},  // read: GENERIC_READ, share all, OPEN_EXISTING
    {0xC0000000u, 5u, 4u, 0u},  // read_write: read+write, share read+delete, OPEN_ALWAYS
    {0xC0000000u, 5u, 2u, 0u},  // create: read+write, share read+delete, CREATE_ALWAYS
};

}  // namespace

// The installed header names the platform layer's handle without its header.
static_assert(std::is_same_v<file_handle, inic::platform::HANDLE>);

bin_file::bin_file(const char16_t* path, open_mode mode) {
  const open_row& row = kOpenRows[static_cast<std::size_t>(mode)];
  handle_ =
      inic::platform::CreateFileW(path, row.desired_access, row.share_mode, nullptr,
                                  row.creation_disposition, row.flags_and_attributes, nullptr);
}

bin_file::~bin_file() {
  close();
}

void bin_file::close() {
  if (handle_ == inic::platform::INVALID_HANDLE_VALUE) return;
  inic::platform::CloseHandle(handle_);
  handle_ = inic::platform::INVALID_HANDLE_VALUE;
}

void write_exactly(inic::platform::HANDLE file, const void* data, std::uint32_t size) {
  std::uint32_t written = 0;
  const bool ok = inic::platform::WriteFile(file, data, size, &written, nullptr);
  if (written != size) throw stream_length_error(ok ? 0 : inic::platform::LastSystemError());
}

}  // namespace kel::stg
