// Replacing a file on POSIX systems: the kernel resolves the path, and the file found there
// decides between a temporary renamed over it, a write in place, and a direct write.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <inic/platform/error_text.h>
#include <inic/platform/file_api.h>
#include <inic/platform/file_calls.h>
#include <inic/platform/file_replacement.h>
#include <inic/platform/linux/pending_temporaries.h>
#include <inic/platform/linux/posix_support.h>

namespace inic::platform {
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

// Gives a replacement the owner, group and extended attributes of the file it replaces. Owner and
// group first: a change of owner clears set-id bits, which the mode puts back at Commit.
bool TakeOwnerAndAttributes(int from, int to) {
  struct stat owned, made;
  return ::fstat(from, &owned) == 0 && ::fstat(to, &made) == 0 &&
         ((owned.st_uid == made.st_uid && owned.st_gid == made.st_gid) ||
          ::fchown(to, owned.st_uid, owned.st_gid) == 0) &&
         CopyAttributes(from, to);
}

// Flushes a file, or a directory; those that cannot be flushed (a pipe, some file systems'
// directories) report EINVAL, which is no failure of the save.
bool Flush(int fd) {
  return ActiveFileCalls().fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// A directory to make names in, opened for reading so that it can be flushed. One the caller may
// search and write but not read is opened as a path only, which serves every call but the flush.
int OpenDirectory(const std::string& path, bool* readable) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
  *readable = fd >= 0;
  if (fd >= 0 || errno != EACCES) return fd;
  return ::open(path.c_str(), O_PATH | O_DIRECTORY | kOpenFlags);
}

// The text of the symbolic link at path; empty when it is none.
std::string LinkText(const std::string& path) {
  char text[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof text) return {};
  return std::string(text, static_cast<std::size_t>(n));
}

// The absolute path of the file open at fd, as the kernel found it; empty when it cannot tell.
std::string PathOfDescriptor(int fd) {
  const std::string path = LinkText("/proc/self/fd/" + std::to_string(fd));
  return path.starts_with('/') ? path : std::string();
}

// Whether path reaches this process's descriptor 1 through the kernel's links to descriptors
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1) rather than naming a file by a name of its own.
bool NamesStandardOutput(std::string path) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  for (int hop = 0; hop < 40; ++hop) {
    const Parts parts = Split(path);
    char* real = ::realpath(parts.directory.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string directory = real;
    std::free(real);
    if (parts.name == "1" && (directory == own + "/fd" || (directory.starts_with(own + "/task/") &&
                                                           directory.ends_with("/fd")))) {
      return true;
    }
    const std::string text = LinkText((directory == "/" ? "" : directory) + "/" + parts.name);
    if (text.empty()) return false;
    if (text.starts_with('/')) {
      path = text;
    } else {
      path = directory;
      path += '/';
      path += text;
    }
  }
  return false;
}

// Whether the file-size limit lets a file grow to size bytes; EFBIG in errno when not.
bool WithinFileSizeLimit(std::uint64_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      size <= limit.rlim_cur) {
    return true;
  }
  errno = EFBIG;
  return false;
}

// Makes the file at fd ready to take size bytes over its old ones without touching any of them:
// waits for the exclusive lock that other in-place saves take too, checks the file-size limit and
// reserves the blocks, so that running out of room is found before the first byte is written.
// A file system that cannot reserve is written without.
bool PrepareInPlace(int fd, std::uint64_t size) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  if (!WithinFileSizeLimit(size)) return false;
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EFBIG;
    return false;
  }
  if (size != 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return false;
  }
  return ::lseek(fd, 0, SEEK_SET) == 0;
}

// Reads the first size bytes of a file into memory.
std::unique_ptr<char[]> ReadBack(int fd, std::size_t size) {
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[std::max<std::size_t>(size, 1)]);
  if (bytes == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = ::pread(fd, bytes.get() + at, size - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return nullptr;
    }
    at += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace

FileReplacement::~FileReplacement() {
  Abandon();
}

// What the path names chooses the way the bytes go out (file_replacement.h).
bool FileReplacement::Open(const char16_t* path, std::uint64_t size) {
  Abandon();
  const auto native = posix::NativePath(path);
  if (!native) return false;
  if (native->empty()) return FailWithError(ENOENT);
  size_ = size;
  struct stat info;
  if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) && NamesStandardOutput(*native)) {
    return OpenStandardOutput();
  }
  if (::stat(native->c_str(), &info) != 0) {
    if (errno != ENOENT) return FailWithErrno();
    return OpenNew(*native);
  }
  if (S_ISDIR(info.st_mode)) return FailWithError(EISDIR);
  return OpenExisting(*native);
}

// Opened anew, a regular file on descriptor 1 would be written from its start and then
// overwritten by what the run prints; through the descriptor the bytes come where a pipe would put
// them.
bool FileReplacement::OpenStandardOutput() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return FailWithErrno();
  return OpenDirectly(fd, true);
}

// The bytes go straight to fd, never renamed over.
bool FileReplacement::OpenDirectly(int fd, bool flush) {
  handle_.reset(HandleOf(fd));
  flush_ = flush;
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Nothing stands at the path: a new file, made as a temporary beside it.
bool FileReplacement::OpenNew(const std::string& native) {
  if (!WithinFileSizeLimit(size_)) return FailWithErrno();
  struct stat link;
  const Parts parts = Split(native);
  if (::lstat(native.c_str(), &link) == 0 || parts.name.empty() || parts.name == "." ||
      parts.name == "..") {
    // A link to nothing, or a name that can only be a directory: the kernel creates what the
    // link names, under its rules for links, or says why not.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666);
    if (fd < 0) return FailWithErrno();
    return OpenDirectly(fd, true);
  }
  name_ = parts.name;
  directory_ = OpenDirectory(parts.directory, &flushable_);
  if (directory_ < 0) return FailWithErrno();
  flush_ = true;
  return OpenReplacement();
}

// A file stands at the path: a device and the like is written directly, a regular file replaced
// or, failing that, written in place.
bool FileReplacement::OpenExisting(const std::string& native) {
  // The write access the kernel grants, with the caller's effective ids, decides; a file the
  // caller may not write is refused here and never touched. O_CREAT, as a shell's ">" has it,
  // puts the file under the kernel's rules for files in sticky directories. O_NONBLOCK keeps a
  // FIFO without a reader from holding the run up.
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | kOpenFlags, 0666);
  if (fd < 0) return FailWithErrno();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat info;
  // A device, FIFO, socket or terminal.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return OpenDirectly(fd, false);
  if (!OpenTarget(native, fd)) {
    const int error = errno;
    Close();
    return FailWithError(error);
  }
  return OpenReplacement();
}

// A temporary in directory_ that stands for the file until Commit; where none can be made to
// stand for an existing target without changing it, the target is written in place.
bool FileReplacement::OpenReplacement() {
  int error = 0;
  int created = directory_ >= 0 ? CreateTemporary(error) : -1;
  if (created >= 0 && target_ >= 0 && !TakeOwnerAndAttributes(target_, created)) {
    ::close(created);
    ::unlinkat(directory_, temporary_.c_str(), 0);
    created = -1;
  }
  if (created < 0) {
    ForgetPendingTemporary(pending_);
    pending_ = -1;
    temporary_.clear();
    if (target_ < 0) {
      Close();
      return FailWithError(error);
    }
    return OpenInPlace();
  }
  handle_.reset(HandleOf(created));
  SetLastError(ERROR_SUCCESS);
  return true;
}

// The temporary, made relative to the directory so that its longer name never makes a path too
// long, and recorded for signal handlers before it exists; -1, with error set, when none can be
// made.
int FileReplacement::CreateTemporary(int& error) {
  const std::string kept = name_.substr(0, kKeptNameBytes);
  int created = -1;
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
  return created;
}

// Not replaceable without changing it: the target itself, locked and with room for the new size.
bool FileReplacement::OpenInPlace() {
  if (!PrepareInPlace(target_, size_)) {
    const int error = errno;
    Close();
    return FailWithError(error);
  }
  HoldSignals();
  handle_.reset(HandleOf(target_));
  target_ = -1;
  in_place_ = true;
  if (directory_ >= 0) ::close(directory_);
  directory_ = -1;
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Takes fd, a regular file at native open for writing, as the target, and finds the directory
// in which a temporary can replace it; none when it must be written in place.
bool FileReplacement::OpenTarget(const std::string& native, int fd) {
  target_ = fd;
  flush_ = true;
  struct stat info, link;
  if (::fstat(fd, &info) != 0) return false;
  mode_ = info.st_mode & 07777;
  if (!WithinFileSizeLimit(size_)) return false;
  // A file of several names keeps them all only when written in place.
  if (info.st_nlink != 1 || ::lstat(native.c_str(), &link) != 0) return true;
  // Renaming over a symbolic link would replace the link: the temporary stands beside the file
  // that the kernel found at its end instead.
  const std::string final = S_ISLNK(link.st_mode) ? PathOfDescriptor(fd) : native;
  if (final.empty()) return true;
  const Parts parts = Split(final);
  name_ = parts.name;
  directory_ = OpenDirectory(parts.directory, &flushable_);
  // Still the file that was opened, not one put there since.
  if (directory_ >= 0 && !StillTheTarget()) {
    ::close(directory_);
    directory_ = -1;
  }
  return true;
}

// Whether name_ in directory_ still names the target.
bool FileReplacement::StillTheTarget() const {
  struct stat named, opened;
  return ::fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(target_, &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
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

bool FileReplacement::WritesAtOffsets() const {
  return handle_.valid() && !temporary_.empty();
}

bool FileReplacement::StartOver() {
  const int fd = DescriptorOf(handle_.get());
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return FailWithErrno();
  return true;
}

// Gives up the temporary for writing in place: what it holds goes over the target's first bytes,
// and further bytes follow. The temporary is removed first, so that its room counts towards the
// reservation; a target without room for the whole new size is left untouched.
bool FileReplacement::MoveIntoTarget() {
  const int temporary = DescriptorOf(handle_.get());
  struct stat info;
  if (::fstat(temporary, &info) != 0) return false;
  const auto held = static_cast<std::size_t>(info.st_size);
  const std::unique_ptr<char[]> bytes = ReadBack(temporary, held);
  if (bytes == nullptr) return false;
  {
    const posix::KeepLastError kept;
    handle_.reset();
  }
  ::unlinkat(directory_, temporary_.c_str(), 0);
  ForgetPendingTemporary(pending_);
  pending_ = -1;
  temporary_.clear();
  if (!PrepareInPlace(target_, std::max<std::uint64_t>(size_, held))) return false;
  HoldSignals();
  if (!WriteAllRaw(target_, bytes.get(), held)) return false;
  handle_.reset(HandleOf(target_));
  target_ = -1;
  in_place_ = true;
  return true;
}

bool FileReplacement::Commit() {
  if (!handle_.valid()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  int error = 0;
  if (!temporary_.empty()) {
    const int fd = DescriptorOf(handle_.get());
    // The mode last, after every write: a write by anyone without CAP_FSETID clears set-id bits.
    const bool flushed = (target_ < 0 || ::fchmod(fd, mode_) == 0) && Flush(fd);
    error = flushed ? 0 : errno;
    bool placed = false;
    // A name that has come to name another file since Open is not replaced: the file that was
    // opened is written in place.
    const bool moved = flushed && target_ >= 0 && !StillTheTarget();
    if (flushed && !moved) {
      placed = ActiveFileCalls().renameat(directory_, temporary_.c_str(), directory_,
                                          name_.c_str()) == 0;
      if (!placed) error = errno;
    }
    if (!placed) {
      // A rename the system refuses (a bind mount, another file system, a sticky directory), or
      // no room for the temporary: the bytes go in place instead.
      if (target_ >= 0 && (moved || error == EBUSY || error == EXDEV || error == EPERM ||
                           error == EACCES || error == ENOSPC || error == EDQUOT)) {
        error = MoveIntoTarget() ? 0 : errno;
      }
      if (error != 0) {
        Abandon();
        return FailWithError(error);
      }
    } else {
      ForgetPendingTemporary(pending_);
      pending_ = -1;
      temporary_.clear();
      if (!handle_.reset()) error = static_cast<int>(LastSystemError());
      // The rename reaches the disk with the directory, where the caller may read it.
      if (flushable_ && !Flush(directory_) && error == 0) error = errno;
      if (error != 0) {
        Abandon();
        return FailWithError(error);
      }
    }
  }
  if (handle_.valid()) {
    const int fd = DescriptorOf(handle_.get());
    if (in_place_) {
      // Cut to the new length only now, so that until here the file has every old byte the new
      // ones have not yet covered.
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end < 0 || ActiveFileCalls().ftruncate(fd, end) != 0) error = errno;
    }
    if (error == 0 && flush_ && !Flush(fd)) error = errno;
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

// From the first byte written over the target until Close: a signal that would end the process
// meanwhile waits for the file to be whole again (save_signals.h).
void FileReplacement::HoldSignals() {
  if (holding_signals_) return;
  posix::BeginInPlaceWrite();
  holding_signals_ = true;
}

void FileReplacement::Close() {
  ForgetPendingTemporary(pending_);
  pending_ = -1;
  if (target_ >= 0) ::close(target_);
  if (directory_ >= 0) ::close(directory_);
  target_ = directory_ = -1;
  flush_ = false;
  in_place_ = false;
  flushable_ = false;
  size_ = 0;
  mode_ = 0;
  name_.clear();
  temporary_.clear();
  // Last: a signal held meanwhile may end the process here.
  if (holding_signals_) {
    holding_signals_ = false;
    posix::EndInPlaceWrite();
  }
}

}  // namespace inic::platform
