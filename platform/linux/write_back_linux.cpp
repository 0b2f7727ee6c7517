#include <fcntl.h>

#include <inic/platform/linux/posix_support.h>
#include <inic/platform/write_back.h>

namespace inic::platform {

void StartWriteBack(HANDLE file, std::uint64_t offset, std::uint64_t size) noexcept {
  if (size == 0) return;
  // Not a device or a pipe's business: such a file reports an error, which changes nothing.
  ::sync_file_range(posix::DescriptorOf(file), static_cast<off_t>(offset), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
}

}  // namespace inic::platform
