// An unbuffered writer: every serialize call is exactly one WriteFile, also for 0 bytes.
#pragma once

#include <cstdint>

#include <inic/platform/export.h>
#include <inic/stg/archive.h>
#include <inic/stg/bin_file.h>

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
    write_exactly(file_.handle(), data, size);
  }

  bool is_loading() const override { return false; }

 private:
  File& file_;
};

}  // namespace kel::stg
