// Whole files read into memory for the tools, with the operating system's reason when that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <inic/platform/memory.h>

namespace inic::tools {

struct FileBytes {
  platform::LargeBuffer buffer;  // aligned for UTF-16 units
  std::size_t size = 0;          // a compiled file may hold 4 GiB or more; INI text holds less
  const unsigned char* data() const { return static_cast<const unsigned char*>(buffer.data()); }
};

// The largest INI text that inic reads, which addresses its bytes in 32 bits.
inline constexpr std::size_t kMaxTextBytes = 0xFFFFFFFFu;
// The reason given for a file beyond what can be read.
inline constexpr const char* kTooLarge = "File too large (4 GiB or more)";

// What a reader may refuse once it knows a file's size and its first bytes (count of them, at
// most kHeadBytes), before the rest is read: false, with reason set, refuses the file.
inline constexpr std::size_t kHeadBytes = 4;
using HeadCheck = bool (*)(std::uint64_t size, const unsigned char* head, std::size_t count,
                           std::string& reason);

// Reads the file at path; on failure, or when check refuses it, returns false with reason set.
bool ReadWholeFile(const std::u16string& path, FileBytes& file, std::string& reason,
                   HeadCheck check = nullptr);

// Writes bytes as the file at path, replacing it only once complete; false with reason set.
bool WriteWholeFile(const std::u16string& path, const void* bytes, std::size_t size,
                    std::string& reason);

// The words for a platform error code.
std::string ErrorReason(std::uint32_t error);

}  // namespace inic::tools
