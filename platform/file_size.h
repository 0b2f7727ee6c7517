// A file's whole size in one call, for the library's own readers.
#pragma once

#include <cstdint>

#include <inic/platform/types.h>

namespace inic::platform {

// The whole size of the file, from GetFileSize; false on failure, GetLastError telling why.
bool GetFileSizeEx(HANDLE file, std::int64_t* fileSize);

}  // namespace inic::platform
