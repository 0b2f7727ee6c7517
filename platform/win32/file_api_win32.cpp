// The file calls over the real Windows API. Our headers come first: <windows.h> defines macros
// with the same names as our constants.
#include <inic/platform/file_api.h>
#include <inic/platform/file_calls.h>
#include <inic/platform/types.h>
#include <inic/platform/win32/win32_support.h>

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <shlwapi.h>

namespace inic::platform {

using win32::Wide;

std::uint32_t GetLastError() {
  return static_cast<std::uint32_t>(::GetLastError());
}
void SetLastError(std::uint32_t error) {
  ::SetLastError(static_cast<DWORD>(error));
}

HANDLE CreateFileW(const char16_t* path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                   void* securityAttributes, std::uint32_t creationDisposition,
                   std::uint32_t flagsAndAttributes, HANDLE templateFile) {
  return ::CreateFileW(Wide(path), desiredAccess, shareMode,
                       static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), creationDisposition,
                       flagsAndAttributes, templateFile);
}

std::uint32_t GetFileSize(HANDLE file, std::uint32_t* fileSizeHigh) {
  DWORD high = 0;
  const DWORD low = ::GetFileSize(file, fileSizeHigh != nullptr ? &high : nullptr);
  if (fileSizeHigh != nullptr) *fileSizeHigh = high;
  // The last error is the only way to tell a failure from a size whose low part is all ones.
  if (low != INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

namespace {

// The OVERLAPPED that names offset + done for one call, or the caller's own where no offset is
// given. Each positional call names its own offset, so threads that share the handle never race
// on its pointer.
LPOVERLAPPED PositionOf(OVERLAPPED& at, const std::uint64_t* offset, std::uint32_t done,
                        void* overlapped) {
  if (offset == nullptr) return static_cast<LPOVERLAPPED>(overlapped);
  at = OVERLAPPED{};
  const std::uint64_t position = *offset + done;
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return &at;
}

// Reads until bytesToRead bytes have come or the file ends: a pipe or console may deliver less
// per call than a disk file does.
bool ReadAll(HANDLE file, const std::uint64_t* offset, void* buffer, std::uint32_t bytesToRead,
             std::uint32_t* bytesRead, void* overlapped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  do {
    DWORD n = 0;
    OVERLAPPED at;
    if (!::ReadFile(file, out + done, bytesToRead - done, &n,
                    PositionOf(at, offset, done, overlapped))) {
      const DWORD error = ::GetLastError();
      if (bytesRead != nullptr) *bytesRead = done;
      // The writing end of a pipe was closed, or a read at an offset passed the end: that is the
      // end of the input, not a failure.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      ::SetLastError(error);
      return false;
    }
    if (n == 0) break;  // end of file
    done += n;
  } while (done < bytesToRead);
  if (bytesRead != nullptr) *bytesRead = done;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool WriteAll(HANDLE file, const std::uint64_t* offset, const void* buffer,
              std::uint32_t bytesToWrite, std::uint32_t* bytesWritten, void* overlapped) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // An empty write still reaches the system, with a valid address, as the caller's one call.
  static const char kNothing = 0;
  const auto* in = buffer != nullptr ? static_cast<const char*>(buffer) : &kNothing;
  std::uint32_t done = 0;
  do {
    DWORD n = 0;
    OVERLAPPED at;
    if (!::WriteFile(file, in + done, bytesToWrite - done, &n,
                     PositionOf(at, offset, done, overlapped))) {
      if (bytesWritten != nullptr) *bytesWritten = done + n;
      return false;
    }
    if (n == 0 && bytesToWrite > done) {
      if (bytesWritten != nullptr) *bytesWritten = done;
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    done += n;
  } while (done < bytesToWrite);
  if (bytesWritten != nullptr) *bytesWritten = done;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ReadUntilDone(HANDLE file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
                   void* overlapped) {
  return ReadAll(file, nullptr, buffer, bytesToRead, bytesRead, overlapped);
}

bool WriteUntilDone(HANDLE file, const void* buffer, std::uint32_t bytesToWrite,
                    std::uint32_t* bytesWritten, void* overlapped) {
  return WriteAll(file, nullptr, buffer, bytesToWrite, bytesWritten, overlapped);
}

bool ReadUntilDoneAt(HANDLE file, std::uint64_t offset, void* buffer, std::uint32_t bytesToRead,
                     std::uint32_t* bytesRead) {
  return ReadAll(file, &offset, buffer, bytesToRead, bytesRead, nullptr);
}

bool WriteUntilDoneAt(HANDLE file, std::uint64_t offset, const void* buffer,
                      std::uint32_t bytesToWrite) {
  return WriteAll(file, &offset, buffer, bytesToWrite, nullptr, nullptr);
}

}  // namespace

FileCalls& ActiveFileCalls() {
  static constinit FileCalls calls{&ReadUntilDone, &WriteUntilDone, &ReadUntilDoneAt,
                                   &WriteUntilDoneAt};
  return calls;
}

bool SetFilePointerEx(HANDLE file, std::int64_t distanceToMove, std::int64_t* newFilePointer,
                      std::uint32_t moveMethod) {
  LARGE_INTEGER distance;
  distance.QuadPart = distanceToMove;
  LARGE_INTEGER position;
  position.QuadPart = 0;
  if (!::SetFilePointerEx(file, distance, &position, moveMethod)) return false;
  if (newFilePointer != nullptr) *newFilePointer = position.QuadPart;
  return true;
}

bool CloseHandle(HANDLE handle) {
  // The all-ones value is also the current process's pseudo handle, which must not be closed.
  if (handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return ::CloseHandle(handle) != FALSE;
}

bool FlushFileBuffers(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return ::FlushFileBuffers(file) != FALSE;
}

std::uint32_t GetFileAttributesW(const char16_t* path) {
  return ::GetFileAttributesW(Wide(path));
}

bool CreateDirectoryW(const char16_t* path, void* securityAttributes) {
  return ::CreateDirectoryW(Wide(path), static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes)) !=
         FALSE;
}

bool PathFileExistsW(const char16_t* path) {
  return ::PathFileExistsW(Wide(path)) != FALSE;
}

bool DeleteFileW(const char16_t* path) {
  return ::DeleteFileW(Wide(path)) != FALSE;
}

bool MoveFileExW(const char16_t* existingPath, const char16_t* newPath, std::uint32_t flags) {
  return ::MoveFileExW(Wide(existingPath), Wide(newPath), flags) != FALSE;
}

}  // namespace inic::platform
