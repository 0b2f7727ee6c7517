// File calls of the platform layer, with the Windows API's names and argument meanings.
//
// Paths are NUL-terminated UTF-16. On POSIX systems they reach the operating system as UTF-8;
// a lone surrogate U+DC80..U+DCFF stands for the raw byte 0x80..0xFF (see path_encoding.h), and
// any other lone surrogate makes the call fail with ERROR_INVALID_NAME.
#pragma once

#include <cstddef>
#include <cstdint>

#include <inic/platform/types.h>

namespace inic::platform {

// Opens or creates a file. Fails on a directory, as on Windows. Security attributes and the
// template are accepted for the sake of the call's shape and must be null.
HANDLE CreateFileW(const char16_t* path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                   void* securityAttributes, std::uint32_t creationDisposition,
                   std::uint32_t flagsAndAttributes, HANDLE templateFile);

// The low 32 bits of the file's size; the high 32 bits go to *fileSizeHigh when it is not null.
// INVALID_FILE_SIZE on failure (check GetLastError when the high part is asked for).
std::uint32_t GetFileSize(HANDLE file, std::uint32_t* fileSizeHigh);

// Reads up to bytesToRead bytes; fewer only at the end of the file or on an error.
bool ReadFile(HANDLE file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
              void* overlapped);

// Reads up to bytesToRead bytes at offset; fewer only at the end of the file or on an error.
// Several threads may read from one file at once. Where the file pointer ends up is
// unspecified.
bool ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, std::uint32_t bytesToRead,
                std::uint32_t* bytesRead);

// Reads bytes in calls of at most 1 GiB until they are all in or the file ends; *bytesRead tells
// how many came. False on an error, GetLastError telling why.
bool ReadFully(HANDLE file, void* buffer, std::size_t bytes, std::size_t* bytesRead);

// Writes bytesToWrite bytes; *bytesWritten tells how many really went out.
bool WriteFile(HANDLE file, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten, void* overlapped);

// Writes all bytesToWrite bytes at offset; false when they did not all go out, GetLastError
// telling why. Several threads may write disjoint ranges of one file at once. Where the file
// pointer ends up is unspecified: set it before the next WriteFile.
bool WriteFileAt(HANDLE file, std::uint64_t offset, const void* buffer, std::uint32_t bytesToWrite);

bool SetFilePointerEx(HANDLE file, std::int64_t distanceToMove, std::int64_t* newFilePointer,
                      std::uint32_t moveMethod);

bool CloseHandle(HANDLE handle);

// Puts what was written to the file on its storage device before returning.
bool FlushFileBuffers(HANDLE file);

// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_NORMAL for anything else that exists,
// INVALID_FILE_ATTRIBUTES when nothing is there.
std::uint32_t GetFileAttributesW(const char16_t* path);

bool CreateDirectoryW(const char16_t* path, void* securityAttributes);

// True when something, a directory included, exists at the path.
bool PathFileExistsW(const char16_t* path);

bool DeleteFileW(const char16_t* path);

bool MoveFileExW(const char16_t* existingPath, const char16_t* newPath, std::uint32_t flags);

}  // namespace inic::platform
