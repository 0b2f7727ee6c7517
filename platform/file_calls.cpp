// ReadFile and WriteFile on every platform: through the table of the port's calls.
#include "platform/file_calls.h"

#include "platform/file_api.h"

namespace platform {

bool ReadFile(HANDLE file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
              void* overlapped) {
  return ActiveFileCalls().read_file(file, buffer, bytesToRead, bytesRead, overlapped);
}

bool WriteFile(HANDLE file, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten, void* overlapped) {
  return ActiveFileCalls().write_file(file, buffer, bytesToWrite, bytesWritten, overlapped);
}

}  // namespace platform
