// The operating system's own words for why a call failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include <inic/platform/export.h>

namespace inic::platform {

// The operating system's error of the calling thread's last failed platform call: errno on POSIX
// systems, GetLastError on Windows. 0 when that call failed without one, as a write that moved
// fewer bytes than asked does.
INIC_EXPORT std::uint32_t LastSystemError() noexcept;

// Writes the system's text for error_code (an errno value on POSIX systems, a GetLastError code on
// Windows) into buffer as NUL-terminated UTF-8, cut to size bytes; allocates nothing. Returns
// buffer.
INIC_EXPORT char* FormatErrorText(std::uint32_t error_code, char* buffer,
                                  std::size_t size) noexcept;

}  // namespace inic::platform
