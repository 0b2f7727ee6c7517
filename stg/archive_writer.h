// An unbuffered writer: every serialize call is exactly one WriteFile, also for 0 bytes.
#pragma once

#include <cstdint>

#include "platform/error_text.h"
#include "platform/file_api.h"
#include "stg/archive.h"
#include "stg/stream_length_error.h"

namespace kel::stg {

// File is any type with handle(); the writer neither opens nor closes it.
template <class File>
class archive_writer final : public archive {
 public:
  explicit archive_writer(File& file) : file_(file) {}
  archive_writer(const archive_writer&) = delete;
  archive_writer& operator=(const archive_writer&) = delete;

  // Raises stream_length_error when WriteFile reports fewer bytes than size, which includes
  // every non-empty write to a file that is not open. What was written stays written.
  void serialize(void* data, std::uint32_t size) override {
    std::uint32_t written = 0;
    const bool ok = platform::WriteFile(file_.handle(), data, size, &written, nullptr);
    if (written != size) throw stream_length_error(ok ? 0 : platform::LastSystemError());
  }

  bool is_loading() const override { return false; }
  void require(std::uint64_t) const override {}

 private:
  File& file_;
};

}  // namespace kel::stg
