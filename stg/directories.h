// Creation of a file's missing parent directories, level by level from the root down.
#pragma once

#include <string>

namespace kel::stg {

// Creates the directories above the file at path. True when there is no directory part
// (null and the empty path included) or every level exists afterwards.
bool CreateParentDirectories(const char16_t* path);

// Tests, and where missing creates, every level of dir; stops with false at the first level
// that is not a directory afterwards. The separators after the leading run are written back as
// the platform's own.
bool CreateDirectoryPath(std::u16string dir);

// True when p is a directory afterwards, creating it if need be.
bool EnsureDirectory(const char16_t* p);

bool IsDirectory(const char16_t* p);

}  // namespace kel::stg
