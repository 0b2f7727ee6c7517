// Handle, constant and error-code vocabulary of the platform layer; inside the build only.
//
// The system is written against the Windows API's names and argument meanings. These
// definitions give those names on every platform; their values are the Windows ones, so the
// Windows side can pass them through unchanged. Sources of the Windows side include this header
// before <windows.h>, whose macros would otherwise replace these names.
#pragma once

#include <cstdint>

#include <inic/platform/handle.h>

namespace inic::platform {

// Desired access.
inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;

// Share mode.
inline constexpr std::uint32_t FILE_SHARE_READ = 0x1u;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 0x2u;
inline constexpr std::uint32_t FILE_SHARE_DELETE = 0x4u;

// Creation disposition.
inline constexpr std::uint32_t CREATE_NEW = 1u;
inline constexpr std::uint32_t CREATE_ALWAYS = 2u;
inline constexpr std::uint32_t OPEN_EXISTING = 3u;
inline constexpr std::uint32_t OPEN_ALWAYS = 4u;
inline constexpr std::uint32_t TRUNCATE_EXISTING = 5u;

// File attributes.
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10u;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80u;
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr std::uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Move methods of SetFilePointerEx.
inline constexpr std::uint32_t FILE_BEGIN = 0u;
inline constexpr std::uint32_t FILE_CURRENT = 1u;
inline constexpr std::uint32_t FILE_END = 2u;

// Flags of MoveFileExW.
inline constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1u;
inline constexpr std::uint32_t MOVEFILE_WRITE_THROUGH = 0x8u;

// Error codes reported by GetLastError.
inline constexpr std::uint32_t ERROR_SUCCESS = 0u;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2u;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3u;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5u;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6u;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8u;
inline constexpr std::uint32_t ERROR_WRITE_FAULT = 29u;
inline constexpr std::uint32_t ERROR_READ_FAULT = 30u;
inline constexpr std::uint32_t ERROR_HANDLE_DISK_FULL = 39u;
inline constexpr std::uint32_t ERROR_FILE_EXISTS = 80u;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87u;
inline constexpr std::uint32_t ERROR_DISK_FULL = 112u;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122u;
inline constexpr std::uint32_t ERROR_INVALID_NAME = 123u;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183u;
inline constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206u;
inline constexpr std::uint32_t ERROR_DIRECTORY = 267u;
inline constexpr std::uint32_t ERROR_ARITHMETIC_OVERFLOW = 534u;
inline constexpr std::uint32_t ERROR_INVALID_FLAGS = 1004u;

// The error of the calling thread's last failed platform call.
std::uint32_t GetLastError();
void SetLastError(std::uint32_t error);

}  // namespace inic::platform
