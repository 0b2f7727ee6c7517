#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <inic/platform/file_api.h>
#include <inic/platform/file_calls.h>
#include <inic/platform/linux/posix_support.h>

namespace inic::platform {
namespace {

using posix::DescriptorOf;
using posix::FailWithErrno;
using posix::HandleOf;
using posix::NativePath;

// Translates access and disposition into open flags; for example GENERIC_WRITE with CREATE_ALWAYS
// gives O_CLOEXEC, O_WRONLY, O_CREAT and O_TRUNC. With neither access bit the file is opened
// read-only. An unknown disposition clears ok, and the flags returned then must not be used.
int OpenFlagsFor(std::uint32_t access, std::uint32_t disposition, bool& ok) {
  int flags = O_CLOEXEC;
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  ok = true;
  switch (disposition) {
    case CREATE_NEW:
      return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
      return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
      return flags;
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    case TRUNCATE_EXISTING:
      return flags | O_TRUNC;
    default:
      ok = false;
      return flags;
  }
}

}  // namespace

HANDLE CreateFileW(const char16_t* path, std::uint32_t desiredAccess, std::uint32_t /*shareMode*/,
                   void* /*securityAttributes*/, std::uint32_t creationDisposition,
                   std::uint32_t /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  // Share modes have no POSIX counterpart: other processes may always open the file.
  const auto native = NativePath(path);
  if (!native) return INVALID_HANDLE_VALUE;
  bool ok;
  const int flags = OpenFlagsFor(desiredAccess, creationDisposition, ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // O_NONBLOCK keeps the open of a FIFO without a peer from hanging; it is cleared right after.
  const int fd = ::open(native->c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) {
    FailWithErrno();
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  const bool statted = ::fstat(fd, &info) == 0;
  // open accepts a directory for reading, so it is turned away here; info is looked at only when
  // fstat has filled it.
  if (!statted || S_ISDIR(info.st_mode)) {
    // Taken before close, which may overwrite errno.
    const int error = statted ? EISDIR : errno;
    ::close(fd);
    posix::FailWithError(error);
    return INVALID_HANDLE_VALUE;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  SetLastError(ERROR_SUCCESS);
  return HandleOf(fd);
}

std::uint32_t GetFileSize(HANDLE file, std::uint32_t* fileSizeHigh) {
  struct stat info;
  if (file == INVALID_HANDLE_VALUE || ::fstat(DescriptorOf(file), &info) != 0) {
    if (file == INVALID_HANDLE_VALUE) errno = EBADF;
    FailWithErrno();
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<std::uint32_t>(size >> 32);
  // A size of 0x1FFFFFFFF returns 0xFFFFFFFF with 1 in the high half, the same low value as
  // INVALID_FILE_SIZE; the cleared error marks it as a real size.
  SetLastError(ERROR_SUCCESS);
  return static_cast<std::uint32_t>(size);
}

namespace {

// Reads until bytesToRead bytes have come or the file ends, at the file's offset or, where
// offset is given, from there on without moving it.
bool ReadAll(HANDLE file, const std::uint64_t* offset, void* buffer, std::uint32_t bytesToRead,
             std::uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  // One read may bring less than asked, as from a pipe: 10 bytes that come as 4 and then 6 take
  // done from 0 to 4 to 10. With just 7 left in the file, the next read gives 0 and the call
  // succeeds with a count of 7. With offset 100 and done 4, pread starts at 104.
  while (done < bytesToRead) {
    const int fd = DescriptorOf(file);
    const ssize_t n = offset == nullptr ? ::read(fd, out + done, bytesToRead - done)
                                        : ::pread(fd, out + done, bytesToRead - done,
                                                  static_cast<off_t>(*offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (bytesRead != nullptr) *bytesRead = done;
      return FailWithErrno();
    }
    if (n == 0) break;  // end of file
    done += static_cast<std::uint32_t>(n);
  }
  if (bytesRead != nullptr) *bytesRead = done;
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Writes all bytesToWrite bytes, as ReadAll reads.
bool WriteAll(HANDLE file, const std::uint64_t* offset, const void* buffer,
              std::uint32_t bytesToWrite, std::uint32_t* bytesWritten) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const auto* in = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < bytesToWrite) {
    const int fd = DescriptorOf(file);
    const ssize_t n = offset == nullptr ? ::write(fd, in + done, bytesToWrite - done)
                                        : ::pwrite(fd, in + done, bytesToWrite - done,
                                                   static_cast<off_t>(*offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno and could repeat forever, so it ends the loop as a full
    // device.
    if (n <= 0) {
      if (bytesWritten != nullptr) *bytesWritten = done;
      if (n == 0) errno = ENOSPC;
      return FailWithErrno();
    }
    done += static_cast<std::uint32_t>(n);
  }
  if (bytesWritten != nullptr) *bytesWritten = done;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ReadDescriptor(HANDLE file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
                    void* /*overlapped*/) {
  return ReadAll(file, nullptr, buffer, bytesToRead, bytesRead);
}

bool WriteDescriptor(HANDLE file, const void* buffer, std::uint32_t bytesToWrite,
                     std::uint32_t* bytesWritten, void* /*overlapped*/) {
  return WriteAll(file, nullptr, buffer, bytesToWrite, bytesWritten);
}

bool ReadDescriptorAt(HANDLE file, std::uint64_t offset, void* buffer, std::uint32_t bytesToRead,
                      std::uint32_t* bytesRead) {
  return ReadAll(file, &offset, buffer, bytesToRead, bytesRead);
}

bool WriteDescriptorAt(HANDLE file, std::uint64_t offset, const void* buffer,
                       std::uint32_t bytesToWrite) {
  return WriteAll(file, &offset, buffer, bytesToWrite, nullptr);
}

}  // namespace

// Hands out the one table by reference, so an entry assigned through it changes the call for
// everyone who uses the table. The entries must stay in the order of FileCalls' members.
// FlushFileBuffers and MoveFileExW below call the system directly, past the table.
FileCalls& ActiveFileCalls() {
  static constinit FileCalls calls{&ReadDescriptor,    &WriteDescriptor, &ReadDescriptorAt,
                                   &WriteDescriptorAt, &::fsync,         &::renameat,
                                   &::ftruncate};
  return calls;
}

bool SetFilePointerEx(HANDLE file, std::int64_t distanceToMove, std::int64_t* newFilePointer,
                      std::uint32_t moveMethod) {
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
  }
  // lseek returns the new position from the file's start whatever the origin: -10 from FILE_END in
  // a 100-byte file gives 90, and 0 from FILE_CURRENT just reports the offset. A pipe has no
  // offset and fails here.
  const off_t position = ::lseek(DescriptorOf(file), static_cast<off_t>(distanceToMove), whence);
  if (position < 0) return FailWithErrno();
  if (newFilePointer != nullptr) *newFilePointer = position;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CloseHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The descriptor is released even when close reports an error; retrying would be wrong.
  if (::close(DescriptorOf(handle)) != 0 && errno != EINTR) return FailWithErrno();
  // An interrupted close gets here too and counts as success.
  SetLastError(ERROR_SUCCESS);
  return true;
}

std::uint32_t GetFileAttributesW(const char16_t* path) {
  const auto native = NativePath(path);
  struct stat info;
  if (!native || ::stat(native->c_str(), &info) != 0) {
    if (native) FailWithErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  // stat follows links, so this describes what a link leads to; devices and FIFOs count as normal
  // files.
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

bool CreateDirectoryW(const char16_t* path, void* /*securityAttributes*/) {
  const auto native = NativePath(path);
  if (!native) return false;
  // The process's umask narrows 0777. One level is made, so a missing parent fails, as does a name
  // already taken.
  if (::mkdir(native->c_str(), 0777) != 0) return FailWithErrno();
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool FlushFileBuffers(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return posix::FailWithError(EBADF);
  if (::fsync(DescriptorOf(file)) != 0) return FailWithErrno();
  SetLastError(ERROR_SUCCESS);
  return true;
}

// False covers more than absence: stat also fails when a directory on the way may not be searched,
// and its reason is not passed to the last error.
bool PathFileExistsW(const char16_t* path) {
  const auto native = NativePath(path);
  struct stat info;
  return native && ::stat(native->c_str(), &info) == 0;
}

bool DeleteFileW(const char16_t* path) {
  const auto native = NativePath(path);
  if (!native) return false;
  // Removes the name, and a symbolic link itself rather than its target; descriptors already open
  // on the file keep working.
  if (::unlink(native->c_str()) != 0) return FailWithErrno();
  return true;
}

bool MoveFileExW(const char16_t* existingPath, const char16_t* newPath, std::uint32_t flags) {
  const auto from = NativePath(existingPath);
  const auto to = NativePath(newPath);
  if (!from || !to) return false;
  // With 0 the rename replaces newPath in one step, so nobody finds it missing in between;
  // RENAME_NOREPLACE fails when it exists. Nothing is copied, so paths on different file systems
  // fail.
  const unsigned int how = (flags & MOVEFILE_REPLACE_EXISTING) != 0 ? 0u : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), how) != 0) {
    return FailWithErrno();
  }
  return true;
}

}  // namespace inic::platform
