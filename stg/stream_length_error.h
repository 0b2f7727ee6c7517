// The exception of a write that moved fewer bytes than asked.
#pragma once

#include <cstdint>
#include <stdexcept>

#include <inic/platform/export.h>

namespace kel::stg {

class INIC_EXPORT stream_length_error : public std::runtime_error {
 public:
  // error_code: the operating system's error of the call that failed (errno on POSIX systems,
  // GetLastError on Windows), 0 when the system reported none, as for a short count.
  explicit stream_length_error(std::uint32_t error_code = 0)
      : std::runtime_error("stream length error"), error_code_(error_code) {}

  std::uint32_t error_code() const noexcept { return error_code_; }

 private:
  std::uint32_t error_code_;
};

}  // namespace kel::stg
