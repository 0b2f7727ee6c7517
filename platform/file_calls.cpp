// The file calls that go through the table of the port's calls, on every platform: through the
// table of the port's calls.
#include <inic/platform/file_calls.h>

#include <algorithm>

#include <inic/platform/file_api.h>

namespace inic::platform {

// The table is looked up on each call, so an entry swapped by a test takes effect from the next
// read, ReadFully's included.
bool ReadFile(HANDLE file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
              void* overlapped) {
  return ActiveFileCalls().read_file(file, buffer, bytesToRead, bytesRead, overlapped);
}

bool ReadFully(HANDLE file, void* buffer, std::size_t bytes, std::size_t* bytesRead) {
  auto* into = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // With bytes at 0 no read is made, and the call succeeds without looking at the handle.
  while (done < bytes) {
    // Capped before the cast to 32 bits: 4 GiB left would otherwise become a request for 0 bytes.
    const auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(bytes - done, 1u << 30));
    std::uint32_t got = 0;
    if (!ReadFile(file, into + done, chunk, &got, nullptr)) {
      *bytesRead = done;
      return false;
    }
    // Without this the loop would never finish at the end of the file. The result is still true,
    // so a short file shows only in *bytesRead.
    if (got == 0) break;
    done += got;
  }
  *bytesRead = done;
  return true;
}

bool WriteFile(HANDLE file, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten, void* overlapped) {
  return ActiveFileCalls().write_file(file, buffer, bytesToWrite, bytesWritten, overlapped);
}

bool ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, std::uint32_t bytesToRead,
                std::uint32_t* bytesRead) {
  return ActiveFileCalls().read_file_at(file, offset, buffer, bytesToRead, bytesRead);
}

// Unlike WriteFile it has no count to hand back, so a partial write shows only as false.
bool WriteFileAt(HANDLE file, std::uint64_t offset, const void* buffer,
                 std::uint32_t bytesToWrite) {
  return ActiveFileCalls().write_file_at(file, offset, buffer, bytesToWrite);
}

}  // namespace inic::platform
