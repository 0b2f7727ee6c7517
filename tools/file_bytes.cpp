/*
 * Reads a whole file into one buffer and writes a whole file through a replacement, turning
 * failures into words for the user. Reading takes the file's size first, lets an optional check
 * refuse it on that and its first bytes, and only then allocates and reads the rest. Writing hands
 * the bytes in chunks to a FileReplacement and ends with Commit. Error codes are fetched before
 * further file calls, which could change them.
 */
#include <inic/tools/file_bytes.h>

#include <algorithm>
#include <limits>

#include <inic/platform/error_text.h>
#include <inic/platform/file_api.h>
#include <inic/platform/file_replacement.h>
#include <inic/platform/file_size.h>
#include <inic/platform/types.h>
#include <inic/platform/unique_handle.h>

namespace inic::tools {

std::string ErrorReason(std::uint32_t error) {
  switch (error) {
    case platform::ERROR_FILE_NOT_FOUND:
    case platform::ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case platform::ERROR_ACCESS_DENIED:
      return "Permission denied";
    case platform::ERROR_DIRECTORY:
      return "Is a directory";
    case platform::ERROR_NOT_ENOUGH_MEMORY:
      return "Cannot allocate memory";
    case platform::ERROR_DISK_FULL:
    case platform::ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case platform::ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case platform::ERROR_INVALID_NAME:
      return "Invalid file name";
    case platform::ERROR_READ_FAULT:
      return "Input/output error";
    default:
      return "error " + std::to_string(error);
  }
}

bool ReadWholeFile(const std::u16string& path, FileBytes& file, std::string& reason,
                   HeadCheck check) {
  // A directory cannot be opened as a file; say so rather than report a bare failure.
  const std::uint32_t attributes = platform::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has the directory bit set too, so without the first test a missing
  // file would be called a directory. Such a path goes on to CreateFileW, whose error gives the
  // reason.
  if (attributes != platform::INVALID_FILE_ATTRIBUTES &&
      (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) {
    reason = ErrorReason(platform::ERROR_DIRECTORY);
    return false;
  }
  // Others may write to the file while it is open here, which is why the amounts read are compared
  // with the size below.
  const platform::UniqueHandle handle(platform::CreateFileW(
      path.c_str(), platform::GENERIC_READ,
      platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE | platform::FILE_SHARE_DELETE, nullptr,
      platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    reason = ErrorReason(platform::GetLastError());
    return false;
  }
  std::int64_t whole = 0;
  if (!platform::GetFileSizeEx(handle.get(), &whole)) {
    reason = ErrorReason(platform::GetLastError());
    return false;
  }
  // Where addresses have 32 bits, a file of 4 GiB less one byte could not be held with room for
  // anything else.
  if (static_cast<std::uint64_t>(whole) >= std::numeric_limits<std::size_t>::max()) {
    reason = kTooLarge;
    return false;
  }
  const auto size = static_cast<std::size_t>(whole);
  constexpr const char* kShrank = "File shrank while it was read";
  // A read moves less than 4 GiB.
  unsigned char head[kHeadBytes];
  std::size_t got = 0;
  if (check != nullptr) {
    // A file shorter than kHeadBytes gives a shorter head: for 2 bytes, want is 2.
    const std::size_t want = std::min(size, kHeadBytes);
    if (!platform::ReadFully(handle.get(), head, want, &got)) {
      reason = ErrorReason(platform::GetLastError());
      return false;
    }
    if (got < want) {
      reason = kShrank;
      return false;
    }
    if (!check(size, head, got, reason)) return false;
  }
  // From here on a failure leaves file with its new buffer and size but incomplete contents, so it
  // may be used only after true. An empty file gets a buffer of 2 bytes and size 0.
  file.buffer = platform::LargeBuffer(std::max<std::size_t>(size, 2));
  file.size = size;
  auto* bytes = static_cast<unsigned char*>(file.buffer.data());
  // The handle already stands past the head, so the head is copied and the next read continues at
  // offset got. Without a check got is 0 and nothing is copied.
  std::copy(head, head + got, bytes);
  std::size_t rest = 0;
  if (!platform::ReadFully(handle.get(), bytes + got, size - got, &rest)) {
    reason = ErrorReason(platform::GetLastError());
    return false;
  }
  if (rest < size - got) {
    reason = kShrank;
    return false;
  }
  return true;
}

namespace {

// The system's own words for the failure of the last platform call.
std::string SystemReason() {
  const std::uint32_t error = platform::LastSystemError();
  // A short write can come without a system error, and then there is no code to put into words.
  if (error == 0) return "the write fell short";
  char text[256];
  return platform::FormatErrorText(error, text, sizeof text);
}

}  // namespace

bool WriteWholeFile(const std::u16string& path, const void* bytes, std::size_t size,
                    std::string& reason) {
  platform::FileReplacement file;
  if (!file.Open(path.c_str(), size)) {
    reason = SystemReason();
    return false;
  }
  const auto* cursor = static_cast<const char*>(bytes);
  while (size > 0) {
    // Write takes a 32-bit count, so at most 1 GiB goes at a time: 2.5 GiB goes as 1, 1 and 0.5.
    // For size 0 the loop is skipped and Commit follows directly.
    const auto chunk =
        static_cast<std::uint32_t>(std::min<std::size_t>(size, std::size_t{1} << 30));
    std::uint32_t written = 0;
    if (!file.Write(cursor, chunk, &written) || written != chunk) {
      // The reason is taken before Abandon, whose own system calls could replace the error.
      reason = SystemReason();
      file.Abandon();
      return false;
    }
    cursor += chunk;
    size -= chunk;
  }
  if (!file.Commit()) {
    reason = SystemReason();
    return false;
  }
  return true;
}

}  // namespace inic::tools
