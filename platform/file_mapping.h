// Read-only mappings of files into memory, where the system offers them (mmap on POSIX systems,
// file mapping objects on Windows).
//
// The hazard of every mapping: its pages are the file's. On POSIX systems a file truncated by
// anyone while it is mapped makes a read of the pages past its new end raise SIGBUS, which ends
// the process unless it handles the signal; a file changed in place shows its new bytes or not.
// On Windows a mapped file cannot be truncated, but a file on a network share or removable disk
// that goes away raises EXCEPTION_IN_PAGE_ERROR on the next read of a page not yet loaded.
// Owners that cannot trust the file to stay as it is read it instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include <inic/platform/export.h>

namespace inic::platform {

class INIC_EXPORT FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { Unmap(); }
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps the first size bytes of a file opened for reading, read-only, at an address aligned to
  // the system's page size; the mapping outlives the handle, which may be closed right after.
  // False, with the last error set, when the system cannot map it (or size does not fit the
  // address space). A size of 0 maps nothing and succeeds, with data() null. The file is a HANDLE,
  // named by what it is so that the installed header carries none of the platform's types.
  bool Map(void* file, std::uint64_t size);
  void Unmap();
  // Tells the system that the owner is done with the mapped bytes [offset, offset + bytes) for
  // now: their pages leave the process's resident memory (the file's cache keeps them) and come
  // back, read again from the file, when next touched. A hint for whole pages inside the range;
  // it may do nothing.
  void Release(std::size_t offset, std::size_t bytes) const;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  // The port's mapping of bytes (more than 0) of file; null, with the last error set, on failure.
  static const std::uint8_t* MapPages(void* file, std::size_t bytes);

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace inic::platform
