#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <inic/platform/file_mapping.h>
#include <inic/platform/linux/posix_support.h>

namespace inic::platform {

const std::uint8_t* FileMapping::MapPages(HANDLE file, std::size_t bytes) {
  // Pages are mapped as they are first read, a few at a time; setting all of them up at once
  // (MAP_POPULATE) measured slower for a file that is read through once.
  void* address = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, posix::DescriptorOf(file), 0);
  if (address == MAP_FAILED) {
    posix::FailWithErrno();
    return nullptr;
  }
  return static_cast<const std::uint8_t*>(address);
}

void FileMapping::Release(std::size_t offset, std::size_t bytes) const {
  if (data_ == nullptr || offset >= size_) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t first = (offset + page - 1) / page * page;
  const std::size_t end = (bytes < size_ - offset ? offset + bytes : size_) / page * page;
  if (end <= first) return;
  // The mapping is private and never written, so every page dropped is the file's again.
  ::madvise(const_cast<std::uint8_t*>(data_) + first, end - first, MADV_DONTNEED);
}

void FileMapping::Unmap() {
  if (data_ == nullptr) return;
  ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace inic::platform
