#include <fcntl.h>
#include <sys/stat.h>

#include <inic/platform/file_identity.h>
#include <inic/platform/linux/posix_support.h>

namespace inic::platform {

UniqueHandle OpenFileIdentity(const char16_t* path) {
  const auto native = posix::NativePath(path);
  if (!native || native->empty()) return UniqueHandle();
  // O_PATH needs no read permission on the file itself.
  const int fd = ::open(native->c_str(), O_PATH | O_CLOEXEC);
  return fd < 0 ? UniqueHandle() : UniqueHandle(posix::HandleOf(fd));
}

// False also when either fstat fails.
bool SameFile(HANDLE first, HANDLE second) {
  struct stat a, b;
  return ::fstat(posix::DescriptorOf(first), &a) == 0 &&
         ::fstat(posix::DescriptorOf(second), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace inic::platform
