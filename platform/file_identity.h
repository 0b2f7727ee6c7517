// Whether two names lead to one file: device and inode on POSIX systems, volume serial number and
// file index on Windows, taken from handles the caller holds, so that the answer is about the
// files themselves, whichever names or links lead to them.
#pragma once

#include <inic/platform/types.h>
#include <inic/platform/unique_handle.h>

namespace inic::platform {

// A handle that identifies the file at path (links followed) and serves nothing else; invalid
// when nothing is there. Opening it creates, changes and waits for nothing: a FIFO or a device
// is not opened for reading or writing.
UniqueHandle OpenFileIdentity(const char16_t* path);

// Whether two handles are open on the same file; false when either cannot tell.
bool SameFile(HANDLE first, HANDLE second);

}  // namespace inic::platform
