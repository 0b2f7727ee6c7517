// Writing a file so that a failed write never costs the file that stood at its path, without
// changing what that file is: its owner, group, mode, extended attributes and links.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"
#include "platform/unique_handle.h"

namespace platform {

// The path is resolved by the system as it stands (symbolic links followed under its rules) and
// what it names decides how the bytes go out:
// - nothing: to a temporary file created exclusively beside it, renamed into place at Commit;
// - a file the caller may not write: Open fails, as CreateFileW does, and nothing is touched;
// - a file the caller may write, whose directory the caller may write, with one link and an owner,
//   group and extended attributes that a new file can be given: to a temporary file which takes
//   them and the file's mode at Commit, then replaces the file;
// - a file the caller may write that cannot be replaced without changing it (a directory the
//   caller may not write, several links, a symbolic link as its last part, an owner that cannot be
//   given, a rename the system refuses, no room for two copies): in place, emptied first as
//   CREATE_ALWAYS does. Such a save is not atomic: a failure leaves what was written;
// - anything else (a device, a FIFO, a terminal, a pipe or socket by its /dev/fd name): directly,
//   never renamed over.
// The file, and then its directory, are flushed to the storage device before Commit returns.
// While a temporary exists, RemovePendingTemporaryFiles (save_signals.h) can remove it.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Prepares to write the file at path. False when it cannot be written (for example when its
  // directory is missing, or it is not the caller's to write); GetLastError and LastSystemError
  // tell why.
  bool Open(const char16_t* path);

  // The handle the bytes go to, or INVALID_HANDLE_VALUE when not open.
  HANDLE handle() const { return handle_.get(); }

  // WriteFile on handle(), except that a temporary that runs out of room gives way to writing in
  // place: what it holds moves to the target, and the rest follows it there.
  bool Write(const void* data, std::uint32_t size, std::uint32_t* written);

  // Flushes, closes and puts the file in place. False when that fails; the temporary file is gone
  // either way and the target keeps whatever it held before (unless written in place).
  bool Commit();

  // Closes and removes the temporary file, leaving the target as it was (unless written in place).
  void Abandon();

 private:
  UniqueHandle handle_;
#ifdef _WIN32
  std::u16string target_;     // the file being replaced, symbolic links resolved
  std::u16string temporary_;  // empty when writing to the target directly
#else
  bool MoveIntoTarget();
  void Close();

  int target_ = -1;         // the existing file, open for writing, while a temporary stands for it
  int directory_ = -1;      // the directory of the target and the temporary
  int pending_ = -1;        // the temporary's slot for signal handlers
  bool flush_ = false;      // a regular file, which Commit flushes
  std::uint32_t mode_ = 0;  // what a replacement's mode becomes; 0 for a new file
  std::string name_;        // the target's name in directory_
  std::string temporary_;   // the temporary's name in directory_; empty when writing directly
#endif
};

}  // namespace platform
