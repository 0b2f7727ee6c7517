// Writing a file so that a failed write never costs the file that stood at its path, without
// changing what that file is: its owner, group, mode, extended attributes and links.
#pragma once

#include <cstdint>
#include <string>

#include <inic/platform/file_api.h>
#include <inic/platform/types.h>
#include <inic/platform/unique_handle.h>

namespace inic::platform {

// The path is resolved by the system as it stands (symbolic links followed under its rules) and
// what it names decides how the bytes go out:
// - nothing: to a temporary file created exclusively beside it, renamed into place at Commit;
// - a file the caller may not write, or one the kernel's rules for sticky directories keep from
//   being opened as a shell's ">" would: Open fails, as CreateFileW does, and nothing is touched;
// - a file the caller may write, whose directory the caller may write, with one link and an owner,
//   group and extended attributes that a new file can be given: to a temporary file which takes
//   them and the file's mode at Commit, then replaces the file. Where the last part of the path is
//   a symbolic link, the temporary stands beside the file the link finally names instead;
// - a file the caller may write that cannot be replaced without changing it (a directory the
//   caller may not write, several links, an owner that cannot be given, a rename the system
//   refuses, no room for two copies): in place, under an exclusive lock, once the file-size limit
//   has been checked and the whole new size reserved (where the file system can reserve): the old
//   bytes are overwritten and the file cut to its new length last. A refusal leaves the file as it
//   was; a failure in the middle of the write leaves the new bytes up to that point and the old
//   ones after them;
// - descriptor 1 named through a link (/dev/stdout, /dev/fd/1) while it is a regular file:
//   through that descriptor, at its offset and honouring its append mode;
// - anything else (a device, a FIFO, a terminal, a pipe or socket by its /dev/fd name): directly,
//   never renamed over.
// The file, and then its directory (where the caller may read it), are flushed to the storage
// device before Commit returns. While a temporary exists, RemovePendingTemporaryFiles
// (save_signals.h) can remove it; while a file is written in place, the handlers of
// InstallSaveSignalHandlers hold the signals that would end the process until Commit has made it
// whole, or the save has failed.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Prepares to write size bytes (what the file will hold) to the file at path. False when it
  // cannot be written (for example when its directory is missing, it is not the caller's to
  // write, or size exceeds the file-size limit); GetLastError and LastSystemError tell why.
  bool Open(const char16_t* path, std::uint64_t size);

  // The handle the bytes go to, or INVALID_HANDLE_VALUE when not open.
  HANDLE handle() const { return handle_.get(); }

  // WriteFile on handle(), except that a temporary that runs out of room gives way to writing in
  // place where the target has room for the whole new size: what it holds moves to the target,
  // and the rest follows it there. Without that room the save fails and the target is unchanged.
  bool Write(const void* data, std::uint32_t size, std::uint32_t* written);

  // Whether WriteAt may be used: the bytes go to a new file of their own, at its start.
  bool WritesAtOffsets() const;

  // Writes at an offset from the file's start, as WriteFileAt does, from any thread, without
  // giving way to writing in place: a save that fails this way starts over with Write.
  bool WriteAt(std::uint64_t offset, const void* data, std::uint32_t size) {
    return WriteFileAt(handle_.get(), offset, data, size);
  }

  // Empties a file written through WriteAt, so that Write starts again at its first byte.
  bool StartOver();

  // Flushes, closes and puts the file in place. False when that fails; the temporary file is gone
  // either way and the target keeps whatever it held before (unless written in place).
  bool Commit();

  // Closes and removes the temporary file, leaving the target as it was (unless written in place).
  void Abandon();

 private:
  UniqueHandle handle_;
#ifdef _WIN32
  bool OpenDirectly();
  bool OpenTemporary(std::uint32_t attributes);

  std::u16string target_;     // the file being replaced, symbolic links resolved
  std::u16string temporary_;  // empty when writing to the target directly
#else
  bool OpenStandardOutput();
  bool OpenDirectly(int fd, bool flush);
  bool OpenNew(const std::string& native);
  bool OpenExisting(const std::string& native);
  bool OpenReplacement();
  int CreateTemporary(int& error);
  bool OpenInPlace();
  bool OpenTarget(const std::string& native, int fd);
  bool MoveIntoTarget();
  bool StillTheTarget() const;
  void HoldSignals();
  void Close();

  int target_ = -1;         // the existing file, open for writing, while a temporary stands for it
  int directory_ = -1;      // the directory of the target and the temporary
  int pending_ = -1;        // the temporary's slot for signal handlers
  bool flush_ = false;      // a regular file, which Commit flushes
  bool in_place_ = false;   // handle_ is the locked target, which Commit cuts to its new length
  bool flushable_ = false;  // directory_ can be flushed
  bool holding_signals_ = false;  // the target is being written in place, until Close
  std::uint64_t size_ = 0;        // the bytes the caller means to write
  std::uint32_t mode_ = 0;        // what a replacement's mode becomes; 0 for a new file
  std::string name_;              // the target's name in directory_
  std::string temporary_;         // the temporary's name in directory_; empty when writing directly
#endif
};

}  // namespace inic::platform
