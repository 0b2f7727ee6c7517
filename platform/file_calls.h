// The system calls under the platform's file functions, reached through one table so that a test
// can stand between the two. The library fills the table with the system's own calls and never
// changes it.
#pragma once

#include <cstdint>
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <inic/platform/types.h>

namespace inic::platform {

struct FileCalls {
  // The port's ReadFile, WriteFile, ReadFileAt and WriteFileAt, as file_api.h describes them.
  bool (*read_file)(HANDLE file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
                    void* overlapped);
  bool (*write_file)(HANDLE file, const void* buffer, std::uint32_t bytesToWrite,
                     std::uint32_t* bytesWritten, void* overlapped);
  bool (*read_file_at)(HANDLE file, std::uint64_t offset, void* buffer, std::uint32_t bytesToRead,
                       std::uint32_t* bytesRead);
  bool (*write_file_at)(HANDLE file, std::uint64_t offset, const void* buffer,
                        std::uint32_t bytesToWrite);
#ifndef _WIN32
  // The steps by which FileReplacement makes a save durable: flushing the file and then its
  // directory, renaming the temporary over the target, cutting a target written in place to its
  // new length.
  int (*fsync)(int fd);
  int (*renameat)(int fromDirectory, const char* from, int toDirectory, const char* to);
  int (*ftruncate)(int fd, off_t length);
#endif
};

FileCalls& ActiveFileCalls();

}  // namespace inic::platform
