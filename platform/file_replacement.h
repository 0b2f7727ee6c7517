// Writing a file so that a failed write never costs the file that stood at its path.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

// The bytes go to a temporary file created exclusively beside the target, which Commit renames
// over the target once every byte is written; a replacement that is destroyed uncommitted removes
// its temporary file. A target that is a symbolic link is followed, so the file it names is the
// one replaced, and it keeps its permission bits. A target that exists and is not a regular file
// (a device, a FIFO) is written directly and never renamed over.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Prepares to replace the file at path. False when no file can be created there (for example
  // when its directory is missing); GetLastError tells why.
  bool Open(const char16_t* path);

  // The handle to write to, or INVALID_HANDLE_VALUE when not open.
  HANDLE handle() const { return handle_; }

  // Closes the file and puts it in place. False when that fails; the temporary file is gone
  // either way and the target keeps whatever it held before.
  bool Commit();

  // Closes and removes the temporary file, leaving the target as it was. Allocates nothing, so
  // it may run while an exception for exhausted memory unwinds.
  void Abandon();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::u16string target_;     // the file being replaced, symbolic links resolved
  std::u16string temporary_;  // empty when writing to the target directly
  // The temporary's path as the system takes it, where that is not temporary_ itself; kept from
  // its creation so that removing it needs no conversion.
  std::string temporary_native_;

  // Removes the temporary file without allocating; one for each platform.
  void RemoveTemporary() noexcept;
};

}  // namespace platform
