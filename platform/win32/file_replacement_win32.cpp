// Opening a replacement on Windows: a temporary file beside the target, which Commit moves over
// it. Our headers come first: <windows.h> defines macros with the same names as our constants.
#include <inic/platform/file_api.h>
#include <inic/platform/file_replacement.h>
#include <inic/platform/types.h>
#include <inic/platform/unique_handle.h>
#include <inic/platform/win32/win32_support.h>

#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace inic::platform {
namespace {

constexpr int kMaxNameAttempts = 100;
// Units of the target's name that the temporary's name repeats: enough to tell whose it is, and
// short enough to stay within the name limit when the target's own name is at that limit.
constexpr std::size_t kKeptNameUnits = 100;
// What the temporary's name adds to the part of the target's name it keeps: ".", ".", 8, ".tmp".
constexpr std::size_t kTemporaryNameExtra = 14;
// Attributes a replacement carries over from the file it replaces. Read-only is not among them:
// a read-only file is not replaced, as CreateFileW would not overwrite it either.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Drawn anew from the system's generator for every name, so that threads and processes never
// share a sequence.
std::u16string RandomSuffix() {
  std::random_device source;
  static constexpr char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
  std::u16string suffix(8, u'x');
  std::uint32_t bits = source();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (i == 4) bits = source();
    suffix[i] = kAlphabet[bits % (std::size(kAlphabet) - 1)];
    bits /= std::size(kAlphabet) - 1;
  }
  return suffix;
}

// The file that a symbolic link (or other name surrogate) at path finally names; path itself
// when it is no link or the link leads nowhere.
std::u16string ResolveLinks(const char16_t* path) {
  const DWORD attributes = ::GetFileAttributesW(win32::Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  const UniqueHandle file(
      ::CreateFileW(win32::Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return path;
  std::vector<wchar_t> resolved(MAX_PATH);
  DWORD length = ::GetFinalPathNameByHandleW(file.get(), resolved.data(),
                                             static_cast<DWORD>(resolved.size()), 0);
  if (length >= resolved.size()) {
    resolved.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(file.get(), resolved.data(),
                                         static_cast<DWORD>(resolved.size()), 0);
  }
  if (length == 0 || length >= resolved.size()) return path;
  return std::u16string(reinterpret_cast<const char16_t*>(resolved.data()), length);
}

struct Existing {
  bool exists = false;
  bool regular = false;  // a file on a disk, as opposed to a directory, a device or a pipe
  DWORD attributes = 0;
};

Existing Inspect(const std::u16string& path) {
  Existing result;
  const UniqueHandle file(::CreateFileW(
      win32::Wide(path.c_str()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return result;
  result.exists = true;
  BY_HANDLE_FILE_INFORMATION information;
  if (::GetFileType(file.get()) == FILE_TYPE_DISK &&
      ::GetFileInformationByHandle(file.get(), &information)) {
    result.attributes = information.dwFileAttributes;
    result.regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  return result;
}

}  // namespace

FileReplacement::~FileReplacement() {
  Abandon();
}

bool FileReplacement::Write(const void* data, std::uint32_t size, std::uint32_t* written) {
  return WriteFile(handle_.get(), data, size, written, nullptr);
}

bool FileReplacement::WritesAtOffsets() const {
  return handle_.valid() && !temporary_.empty();
}

bool FileReplacement::StartOver() {
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN) &&
         ::SetEndOfFile(handle_.get());
}

bool FileReplacement::Commit() {
  if (!handle_.valid()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The bytes reach the disk before the name moves, and the move before Commit returns.
  const bool flushed = temporary_.empty() || FlushFileBuffers(handle_.get());
  std::uint32_t error = flushed ? 0 : GetLastError();
  const bool closed = handle_.reset();
  if (!closed && error == 0) error = GetLastError();
  if (temporary_.empty()) return closed;
  const bool moved = flushed && closed &&
                     MoveFileExW(temporary_.c_str(), target_.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!moved) {
    if (error == 0) error = GetLastError();
    DeleteFileW(temporary_.c_str());
    SetLastError(error);
  }
  temporary_.clear();
  return moved;
}

void FileReplacement::Abandon() {
  handle_.reset();
  if (!temporary_.empty()) {
    DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }
}

// The size needs no reservation here: the file is replaced whole, or written directly when it is
// a device or a pipe, and the share mode shuts out any other writer while it is open.
bool FileReplacement::Open(const char16_t* path, std::uint64_t /*size*/) {
  Abandon();
  if (path == nullptr || *path == u'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  target_ = ResolveLinks(path);
  const Existing existing = Inspect(target_);
  if (existing.exists && !existing.regular) return OpenDirectly();
  return OpenTemporary(existing.exists ? (existing.attributes & kKeptAttributes) : 0);
}

// Devices (NUL, CON) and pipes are written in place: there is nothing to move over them. A
// directory fails to open here, as it should.
bool FileReplacement::OpenDirectly() {
  handle_.reset(CreateFileW(target_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle_.valid();
}

// A temporary beside the target, with the attributes it is to carry.
bool FileReplacement::OpenTemporary(std::uint32_t attributes) {
  std::size_t slash = target_.find_last_of(u"\\/");
  // "C:name" names a file in the drive's current directory; its place is behind the colon.
  if (slash == std::u16string::npos && target_.size() >= 2 && target_[1] == u':') slash = 1;
  const std::u16string directory =
      slash == std::u16string::npos ? std::u16string() : target_.substr(0, slash + 1);
  // Kept short enough, too, for the temporary's whole path to fit where the target's does.
  const std::size_t used =
      std::min<std::size_t>(MAX_PATH - 1, directory.size() + kTemporaryNameExtra);
  const std::size_t room = MAX_PATH - 1 - used;
  const std::u16string name = (slash == std::u16string::npos ? target_ : target_.substr(slash + 1))
                                  .substr(0, std::min(kKeptNameUnits, room));
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    temporary_ = directory + u"." + name + u"." + RandomSuffix() + u".tmp";
    handle_.reset(CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    if (handle_.valid()) return true;
    const std::uint32_t error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  temporary_.clear();
  return false;
}

}  // namespace inic::platform
