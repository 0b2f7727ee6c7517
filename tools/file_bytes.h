// Whole files read into memory for the tools, with the operating system's reason when that fails.
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory.h"

namespace inic::tools {

struct FileBytes {
  platform::LargeBuffer buffer;  // aligned for UTF-16 units
  std::uint32_t size = 0;
  const unsigned char* data() const { return static_cast<const unsigned char*>(buffer.data()); }
};

// Reads the file at path; on failure returns false with reason set.
bool ReadWholeFile(const std::u16string& path, FileBytes& file, std::string& reason);

// Writes bytes as the file at path, replacing it only once complete; false with reason set.
bool WriteWholeFile(const std::u16string& path, const void* bytes, std::size_t size,
                    std::string& reason);

// The words for a platform error code.
std::string ErrorReason(std::uint32_t error);

}  // namespace inic::tools
