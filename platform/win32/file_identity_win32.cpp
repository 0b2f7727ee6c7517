// Our headers come first: <windows.h> defines macros with the same names as our constants.
#include <inic/platform/file_identity.h>
#include <inic/platform/win32/win32_support.h>

#include <windows.h>

namespace inic::platform {

UniqueHandle OpenFileIdentity(const char16_t* path) {
  if (path == nullptr || *path == u'\0') return UniqueHandle();
  // No access asked: the handle answers questions about the file and shares it with everyone.
  return UniqueHandle(::CreateFileW(win32::Wide(path), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool SameFile(HANDLE first, HANDLE second) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return ::GetFileInformationByHandle(first, &a) && ::GetFileInformationByHandle(second, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace inic::platform
