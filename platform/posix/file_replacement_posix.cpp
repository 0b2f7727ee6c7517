#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

#include "platform/file_api.h"
#include "platform/file_replacement.h"
#include "platform/path_encoding.h"
#include "platform/posix/posix_support.h"

namespace platform {
namespace {

constexpr int kMaxSymlinkDepth = 40;  // as the kernel's own limit
constexpr int kMaxNameAttempts = 100;
// Bytes of the target's name that the temporary's name repeats: enough to tell whose it is, and
// short enough to stay within the name limit when the target's own name is at that limit.
constexpr std::size_t kKeptNameBytes = 100;

// Follows symbolic links at path until it names something else or nothing. Empty when a link
// cannot be read or the chain is too deep.
std::optional<std::string> ResolveLinks(std::string path) {
  for (int depth = 0; depth < kMaxSymlinkDepth; ++depth) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return std::nullopt;
    link.resize(static_cast<std::size_t>(n));
    if (link.front() != '/') {
      const auto slash = path.rfind('/');
      link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
    path = std::move(link);
  }
  errno = ELOOP;
  return std::nullopt;
}

// A seed from the kernel's pool, one cheap system call; std::random_device costs a compile of a
// small file more than its whole parse.
std::uint64_t Seed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    seed = 0;
  }
  return seed ^
         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         static_cast<std::uint64_t>(::getpid());
}

std::string RandomSuffix() {
  static std::mt19937_64 generator(Seed());
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(8, 'x');
  for (char& c : suffix) c = kAlphabet[generator() % (sizeof(kAlphabet) - 1)];
  return suffix;
}

}  // namespace

void FileReplacement::RemoveTemporary() noexcept {
  ::unlink(temporary_native_.c_str());
}

bool FileReplacement::Open(const char16_t* path) {
  Abandon();
  const auto native = posix::NativePath(path);
  if (!native) return false;
  const auto target = ResolveLinks(*native);
  if (!target) return posix::FailWithErrno();
  target_ = DecodeSystemBytes(*target);

  struct stat info;
  const bool exists = ::stat(target->c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    // Devices and FIFOs are written in place: there is nothing to rename over them.
    handle_ = CreateFileW(target_.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }

  const auto slash = target->rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target->substr(0, slash + 1);
  const std::string name =
      (slash == std::string::npos ? *target : target->substr(slash + 1)).substr(0, kKeptNameBytes);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    temporary_native_ = directory + "." + name + "." + RandomSuffix() + ".tmp";
    temporary_ = DecodeSystemBytes(temporary_native_);
    handle_ = CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      temporary_.clear();
      return false;
    }
  }
  if (handle_ == INVALID_HANDLE_VALUE) {
    temporary_.clear();
    return false;
  }
  if (exists) ::fchmod(posix::DescriptorOf(handle_), info.st_mode & 07777);
  return true;
}

}  // namespace platform
