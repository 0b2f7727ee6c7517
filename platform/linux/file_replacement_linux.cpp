// Replacing a file on POSIX systems: the kernel resolves the path, and the file found there
// decides between a temporary renamed over it, a write in place, and a direct write.
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_api.h"
#include "platform/file_calls.h"
#include "platform/file_replacement.h"
#include "platform/linux/pending_temporaries.h"
#include "platform/linux/posix_support.h"

namespace platform {
namespace {

using posix::DescriptorOf;
using posix::FailWithErrno;
using posix::FailWithError;
using posix::ForgetPendingTemporary;
using posix::HandleOf;

constexpr int kMaxNameAttempts = 100;
// Bytes of the target's name that the temporary's name repeats: enough to tell whose it is, and
// short enough for any name the system allows.
constexpr std::size_t kKeptNameBytes = 100;
static_assert(kKeptNameBytes + 14 <= NAME_MAX);
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;

// Eight letters or digits from the kernel's pool, drawn anew for every name, so that threads and
// processes never share a sequence.
std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      break;  // with O_EXCL a guessable name costs only a retry
    }
  }
  std::string suffix(sizeof bytes, 'x');
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    suffix[i] = kAlphabet[bytes[i] % (sizeof(kAlphabet) - 1)];
  }
  return suffix;
}

// The directory part of a path as given (never from link text) and the name after it.
struct Parts {
  std::string directory;
  std::string name;
};

Parts Split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool WriteAllRaw(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies every extended attribute (ACLs and security labels among them) from one file to another.
bool CopyAttributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;  // a file system without them has none to lose
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  size = ::flistxattr(from, names.data(), names.size());
  if (size < 0) return false;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length) + 1);
    const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
    if (got < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Flushes a file, or a directory; those that cannot be flushed (a pipe, some file systems'
// directories) report EINVAL, which is no failure of the save.
bool Flush(int fd) {
  return ActiveFileCalls().fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == EBADF;
}

// A directory to make names in. One the caller may search and write but not read is opened as a
// path only, which serves every call but the flush.
int OpenDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::open(path.c_str(), O_PATH | O_DIRECTORY | kOpenFlags);
}

}  // namespace

FileReplacement::~FileReplacement() {
  Abandon();
}

bool FileReplacement::Open(const char16_t* path) {
  Abandon();
  const auto native = posix::NativePath(path);
  if (!native) return false;
  if (native->empty()) return FailWithError(ENOENT);

  struct stat info;
  if (::stat(native->c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return FailWithError(EISDIR);
    // The write access the kernel grants, with the caller's effective ids, decides; a file the
    // caller may not write is refused here and never touched. O_NONBLOCK keeps a FIFO without a
    // reader from holding the run up.
    const int fd = ::open(native->c_str(), O_WRONLY | O_NONBLOCK | kOpenFlags);
    if (fd < 0) return FailWithErrno();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      handle_.reset(HandleOf(fd));  // a device, FIFO, socket or terminal: written directly
      SetLastError(ERROR_SUCCESS);
      return true;
    }
    flush_ = true;
    target_ = fd;
    const Parts parts = Split(*native);
    name_ = parts.name;
    struct stat link, same;
    // Only a file whose own name is in the path can be renamed over: for a symbolic link the
    // kernel followed, that would replace the link, and the file it names lives elsewhere.
    const bool replaceable =
        info.st_nlink == 1 && ::lstat(native->c_str(), &link) == 0 && !S_ISLNK(link.st_mode);
    if (replaceable) {
      directory_ = OpenDirectory(parts.directory);
    }
    // Still the file that was opened, not one put there since.
    if (directory_ >= 0 && (::fstatat(directory_, name_.c_str(), &same, AT_SYMLINK_NOFOLLOW) != 0 ||
                            same.st_dev != info.st_dev || same.st_ino != info.st_ino)) {
      ::close(directory_);
      directory_ = -1;
    }
    mode_ = info.st_mode & 07777;
  } else {
    if (errno != ENOENT) return FailWithErrno();
    struct stat link;
    const Parts parts = Split(*native);
    if (::lstat(native->c_str(), &link) == 0 || parts.name.empty() || parts.name == "." ||
        parts.name == "..") {
      // A link to nothing, or a name that can only be a directory: the kernel creates what the
      // link names, under its rules for links, or says why not.
      const int fd = ::open(native->c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666);
      if (fd < 0) return FailWithErrno();
      handle_.reset(HandleOf(fd));
      flush_ = true;
      SetLastError(ERROR_SUCCESS);
      return true;
    }
    name_ = parts.name;
    directory_ = OpenDirectory(parts.directory);
    if (directory_ < 0) return FailWithErrno();
    flush_ = true;
  }

  // The temporary, made relative to the directory so that its longer name never makes a path too
  // long, and recorded for signal handlers before it exists.
  int created = -1;
  int error = 0;
  if (directory_ >= 0) {
    const std::string kept = name_.substr(0, kKeptNameBytes);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      temporary_ = "." + kept + "." + RandomSuffix() + ".tmp";
      ForgetPendingTemporary(pending_);
      pending_ = posix::RecordPendingTemporary(directory_, temporary_.c_str());
      // Mode 0600 while it fills up in place of an existing file, whose mode it takes at Commit.
      created =
          ::openat(directory_, temporary_.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, target_ >= 0 ? 0600 : 0666);
      if (created >= 0 || errno != EEXIST) break;
    }
    error = errno;
  }
  if (created >= 0 && target_ >= 0) {
    // Owner and group first: a change of owner clears set-id bits, which the mode puts back.
    struct stat owned, made;
    const bool kept = ::fstat(target_, &owned) == 0 && ::fstat(created, &made) == 0 &&
                      ((owned.st_uid == made.st_uid && owned.st_gid == made.st_gid) ||
                       ::fchown(created, owned.st_uid, owned.st_gid) == 0) &&
                      CopyAttributes(target_, created);
    if (!kept) {
      ::close(created);
      ::unlinkat(directory_, temporary_.c_str(), 0);
      created = -1;
    }
  }
  if (created < 0) {
    ForgetPendingTemporary(pending_);
    pending_ = -1;
    temporary_.clear();
    if (target_ < 0) {
      Close();
      return FailWithError(error);
    }
    // Not replaceable without changing it: written in place, emptied first as CREATE_ALWAYS does.
    if (ActiveFileCalls().ftruncate(target_, 0) != 0) {
      error = errno;
      Close();
      return FailWithError(error);
    }
    handle_.reset(HandleOf(target_));
    target_ = -1;
    if (directory_ >= 0) ::close(directory_);
    directory_ = -1;
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  handle_.reset(HandleOf(created));
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool FileReplacement::Write(const void* data, std::uint32_t size, std::uint32_t* written) {
  std::uint32_t done = 0;
  if (WriteFile(handle_.get(), data, size, &done, nullptr)) {
    if (written != nullptr) *written = done;
    return true;
  }
  if (written != nullptr) *written = done;
  // Any other failure, WriteFile's error stands.
  const auto error = static_cast<int>(LastSystemError());
  if (target_ < 0 || (error != ENOSPC && error != EDQUOT)) return false;
  if (!MoveIntoTarget()) return FailWithErrno();
  std::uint32_t more = 0;
  const bool ok =
      WriteFile(handle_.get(), static_cast<const char*>(data) + done, size - done, &more, nullptr);
  if (written != nullptr) *written = done + more;
  return ok;
}

// Gives up the temporary: the target is emptied and takes what the temporary holds, and further
// bytes go to it.
bool FileReplacement::MoveIntoTarget() {
  const int temporary = DescriptorOf(handle_.get());
  if (ActiveFileCalls().ftruncate(target_, 0) != 0 || ::lseek(target_, 0, SEEK_SET) != 0) {
    return false;
  }
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const std::unique_ptr<char[]> block(new char[kBlock]);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(temporary, block.get(), kBlock, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAllRaw(target_, block.get(), static_cast<std::size_t>(n))) return false;
    at += n;
  }
  handle_.reset(HandleOf(target_));
  target_ = -1;
  ::unlinkat(directory_, temporary_.c_str(), 0);
  ForgetPendingTemporary(pending_);
  pending_ = -1;
  temporary_.clear();
  return true;
}

bool FileReplacement::Commit() {
  if (!handle_.valid()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const int fd = DescriptorOf(handle_.get());
  int error = 0;
  if (!temporary_.empty()) {
    // The mode last, after every write: a write by anyone without CAP_FSETID clears set-id bits.
    bool placed = (target_ < 0 || ::fchmod(fd, mode_) == 0) && Flush(fd);
    if (placed) {
      placed = ActiveFileCalls().renameat(directory_, temporary_.c_str(), directory_,
                                          name_.c_str()) == 0;
    }
    if (!placed) {
      error = errno;
      // A rename the system refuses (a bind mount, another file system, a sticky directory):
      // the bytes go in place instead.
      if (target_ >= 0 && (error == EBUSY || error == EXDEV || error == EPERM || error == EACCES ||
                           error == ENOSPC || error == EDQUOT)) {
        if (MoveIntoTarget()) {
          error = 0;
          placed = true;
        } else {
          error = errno;
        }
      }
    } else {
      ForgetPendingTemporary(pending_);
      pending_ = -1;
      temporary_.clear();
      if (!handle_.reset()) error = static_cast<int>(LastSystemError());
      // The rename reaches the disk with the directory.
      if (!Flush(directory_) && error == 0) error = errno;
    }
    if (!placed || error != 0) {
      Abandon();
      return FailWithError(error != 0 ? error : EIO);
    }
  }
  if (temporary_.empty() && handle_.valid()) {
    if (flush_ && !Flush(DescriptorOf(handle_.get()))) error = errno;
    if (!handle_.reset() && error == 0) error = static_cast<int>(LastSystemError());
  }
  Close();
  if (error != 0) return FailWithError(error);
  SetLastError(ERROR_SUCCESS);
  return true;
}

void FileReplacement::Abandon() {
  {
    // Abandoned for a failure, whose error the close must leave standing.
    const posix::KeepLastError kept;
    handle_.reset();
  }
  if (!temporary_.empty() && directory_ >= 0) ::unlinkat(directory_, temporary_.c_str(), 0);
  temporary_.clear();
  Close();
}

void FileReplacement::Close() {
  ForgetPendingTemporary(pending_);
  pending_ = -1;
  if (target_ >= 0) ::close(target_);
  if (directory_ >= 0) ::close(directory_);
  target_ = directory_ = -1;
  flush_ = false;
  mode_ = 0;
  name_.clear();
  temporary_.clear();
}

}  // namespace platform
